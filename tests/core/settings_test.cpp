/*
 * Tests how theSettings and its records travel to and from the profile file, and what is derived
 * from them: template sections, file masks, playlist names, bitrate text and output folders. The
 * usual path is to write raw values with Profile, call theSettings.Load and compare the getters,
 * since a value written to the profile reaches theSettings when it is loaded. OggEncoderSettings
 * instead reads and writes its presets in the profile directly. theSettings is one object shared
 * by the tests, so the fixture reloads it around each of them, with a ScopedProfile in place.
 * Further tests cover file name rules, folder creation on disk and reading settings while another
 * thread changes them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "platform/Profile.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TestSupport.h"

namespace {

// Each test starts from an empty settings file and a freshly loaded theSettings.
class SettingsTest : public ::testing::Test {
protected:
  // The profile member is built with the fixture, before SetUp runs, so this Load already reads
  // the test's own file.
  void SetUp() override { theSettings.Load(); }
  void TearDown() override { theSettings.Load(); }
  testsupport::ScopedProfile profile;
};

TEST(ConversionModes, EachModeHasExactlyOneSourceAndOneTarget) {
  struct Row {
    int mode;
    const char* source;
    const char* target;
  };
  // Modes 0 to 9 have one source and one target each. 10 and -1 lie just outside the range and
  // must answer no to every question.
  const Row rows[] = {{0, "cd", "wav"},  {1, "cd", "mp3"},  {2, "wav", "mp3"}, {3, "wav", "ogg"},
                      {4, "ogg", "wav"}, {5, "cd", "ogg"},  {6, "cd", "wma"},  {7, "wma", "wav"},
                      {8, "wav", "wma"}, {9, "mp3", "wav"}, {10, "", ""},      {-1, "", ""}};
  testsupport::ScopedProfile profile;
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    // This chain stops at the first match, so a mode that claimed two sources would go unnoticed
    // here. The sums below add the answers as 0 or 1 and catch that case.
    const std::string src = theSettings.IsSourceCd()    ? "cd"
                            : theSettings.IsSourceWav() ? "wav"
                            : theSettings.IsSourceMp3() ? "mp3"
                            : theSettings.IsSourceOgg() ? "ogg"
                            : theSettings.IsSourceWma() ? "wma"
                                                        : "";
    const std::string dst = theSettings.IsTargetWav()   ? "wav"
                            : theSettings.IsTargetMp3() ? "mp3"
                            : theSettings.IsTargetOgg() ? "ogg"
                            : theSettings.IsTargetWma() ? "wma"
                                                        : "";
    const int sources = theSettings.IsSourceCd() + theSettings.IsSourceWav() +
                        theSettings.IsSourceMp3() + theSettings.IsSourceOgg() +
                        theSettings.IsSourceWma();
    const int targets = theSettings.IsTargetWav() + theSettings.IsTargetMp3() +
                        theSettings.IsTargetOgg() + theSettings.IsTargetWma();
    EXPECT_EQ(src, r.source) << "mode " << r.mode;
    EXPECT_EQ(dst, r.target) << "mode " << r.mode;
    // An empty name starts with the terminating zero, so the expected count is 0 for the two modes
    // outside the range and 1 for the others.
    EXPECT_EQ(sources, r.source[0] ? 1 : 0) << "mode " << r.mode;
    EXPECT_EQ(targets, r.target[0] ? 1 : 0) << "mode " << r.mode;
  }
  // The loop ends with mode -1 in the shared object, so it is loaded again to leave a valid mode
  // behind.
  theSettings.Load();
}

TEST_F(SettingsTest, EmptyFileGivesEveryDefault) {
  EXPECT_EQ(theSettings.GetMode(), 1);
  EXPECT_EQ(theSettings.GetOutputDir(), GetDefaultFolder());
  EXPECT_EQ(theSettings.GetInputDir(), GetDefaultFolder());
  EXPECT_EQ(theSettings.GetWavFormat(), 3);
  EXPECT_EQ(theSettings.GetExistingFilePolicy(), 0);
  EXPECT_FALSE(theSettings.GetDeleteInput());
  EXPECT_TRUE(theSettings.GetDeleteTempWav());
  EXPECT_TRUE(theSettings.GetExtractAllFirst());
  EXPECT_EQ(theSettings.GetTemplateSection(), "Templates\\MP3_Album");

  const Mp3EncoderSettings mp3 = theSettings.GetMp3();
  // The defaults used on load and those of a new record must agree, or a reset record would differ
  // from a fresh installation's.
  EXPECT_EQ(mp3, Mp3EncoderSettings{});
  EXPECT_EQ(mp3.SampleRate, 44100);
  EXPECT_EQ(mp3.ChannelMode, 1);
  EXPECT_EQ(mp3.Bitrate, 128);
  EXPECT_EQ(mp3.VBR, 0);

  const OggEncoderSettings ogg = theSettings.GetOgg();
  EXPECT_EQ(ogg.bitrateMode, 0);  // preset 0: CBR 128
  EXPECT_EQ(ogg.minBitrate, 128);
  EXPECT_EQ(ogg.maxBitrate, 128);
  EXPECT_EQ(ogg.nominalBitrate, -1);
  EXPECT_EQ(ogg.quality, -1);
  EXPECT_EQ(ogg.sampleRate, 44100);
  EXPECT_EQ(ogg.channels, 2);

  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  for (int m = 0; m < ModeCount; ++m)
    for (int k = 0; k < 4; ++k) {
      // Mode 0 writes WAV files, so its two ID3 switches start off. The other pairs of mode and
      // tag kind start on.
      const bool off = m == 0 && (k == TagId3v1 || k == TagId3v2);
      EXPECT_EQ(tags.GetSwitch(m, static_cast<TagKind>(k)), off ? 0 : 1) << m << "/" << k;
    }
  EXPECT_EQ(tags.genre, -1);
  EXPECT_TRUE(tags.comment.IsEmpty());

  const CPlaylistOptions pl = theSettings.GetPlaylistOptions();
  EXPECT_EQ(pl.type, 1);
  EXPECT_EQ(pl.disabled, 0);
  EXPECT_EQ(pl.fullPaths, 0);
  EXPECT_EQ(pl.sameFolder, 1);
  EXPECT_EQ(pl.nameTemplate, "<year> - <album>");

  const CFileNameMask mask = theSettings.GetFileMask();
  EXPECT_EQ(mask.mask, "<number> - <title>");
  // Without a separator the whole mask is the file part, and there is no folder part.
  EXPECT_EQ(mask.filePart, "<number> - <title>");
  EXPECT_TRUE(mask.folderPart.IsEmpty());
  EXPECT_EQ(mask.counterStart, 0);
  EXPECT_EQ(mask.counterLength, 1);
  EXPECT_EQ(mask.caseConversion, 0);
  EXPECT_EQ(theSettings.GetSymbolTable().GetCount(), 13u);
}

TEST_F(SettingsTest, EveryValueRoundTripsThroughTheFile) {
  // The mode also decides where other values are kept: in mode 3 the playlist options go to the
  // section PlayList3, and the template section becomes Templates\OGG_Album.
  theSettings.SetMode(3);
  // One folder is given without a closing slash and the other with one. Both must come back with
  // exactly one.
  theSettings.SetOutputDir("/music/out");
  theSettings.SetInputDir("/music/in/");
  theSettings.SetWavFormatIndex(2);
  theSettings.SetExistingFilePolicy(2);
  theSettings.SetDeleteInput(true);
  theSettings.SetDeleteTempWav(false);
  theSettings.SetExtractAllFirst(false);
  const Mp3EncoderSettings mp3 = testsupport::Mp3SettingsWithEveryField();
  theSettings.SetMp3(mp3);
  CPlaylistOptions pl = theSettings.GetPlaylistOptions();
  pl.type = 3;
  pl.disabled = 1;
  pl.fullPaths = 1;
  pl.sameFolder = 0;
  pl.caseConversion = 4;
  pl.nameTemplate = "<artist> – <album>";
  theSettings.SetPlaylistOptions(pl);
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) {
    // Commas, semicolons, quotes, backslashes and non-ASCII letters are the characters a text
    // settings file could easily cut or change, so they must come back byte for byte.
    t.comment = "ripped, with care; \"quoted\" \\ and ünïcode";
    t.SetSwitch(5, TagVorbis, 0);
    t.SetSwitch(2, TagId3v1, 0);
    t.SetSwitch(0, TagId3v2, 1);  // mode 0 never writes ID3: read back as 0
  });
  theSettings.Save();

  // Scramble the object, then load from the file.
  theSettings.SetMode(0);
  // These values differ from the saved ones, so the comparisons below can pass only if Load really
  // replaces what is in memory.
  theSettings.SetOutputDir("/elsewhere");
  theSettings.SetMp3(Mp3EncoderSettings{});
  theSettings.Load();

  EXPECT_EQ(theSettings.GetMode(), 3);
  EXPECT_EQ(theSettings.GetOutputDir(), "/music/out/");
  EXPECT_EQ(theSettings.GetInputDir(), "/music/in/");
  EXPECT_EQ(theSettings.GetWavFormatIndex(), 2);
  EXPECT_EQ(theSettings.GetExistingFilePolicy(), 2);
  EXPECT_TRUE(theSettings.GetDeleteInput());
  EXPECT_FALSE(theSettings.GetDeleteTempWav());
  EXPECT_FALSE(theSettings.GetExtractAllFirst());
  EXPECT_EQ(theSettings.GetMp3(), mp3);
  const CPlaylistOptions back = theSettings.GetPlaylistOptions();
  EXPECT_EQ(back.type, 3);
  EXPECT_EQ(back.disabled, 1);
  EXPECT_EQ(back.fullPaths, 1);
  EXPECT_EQ(back.sameFolder, 0);
  EXPECT_EQ(back.caseConversion, 4);
  EXPECT_EQ(back.nameTemplate, "<artist> – <album>");
  const CAlbumTagDefaults tags = theSettings.GetAlbumTags();
  EXPECT_EQ(tags.comment, "ripped, with care; \"quoted\" \\ and ünïcode");
  EXPECT_EQ(tags.GetSwitch(5, TagVorbis), 0);
  EXPECT_EQ(tags.GetSwitch(2, TagId3v1), 0);
  EXPECT_EQ(tags.GetSwitch(2, TagId3v2), 1);
  EXPECT_EQ(tags.GetSwitch(0, TagId3v2), 0);
  EXPECT_EQ(theSettings.GetTemplateSection(), "Templates\\OGG_Album");
}

TEST_F(SettingsTest, StoredValuesOutsideTheirRangeAreReadAsTheDefault) {
  Profile::WriteInt("Settings", "WAVFormat", 7);
  theSettings.Load();
  EXPECT_EQ(theSettings.GetWavFormatIndex(), 3);

  // Format 5 is valid only in mode 7.
  Profile::WriteInt("Settings", "WAVFormat", 5);
  theSettings.Load();
  theSettings.SetMode(7);
  EXPECT_EQ(theSettings.GetWavFormat(), 5);
  theSettings.SetMode(2);
  EXPECT_EQ(theSettings.GetWavFormat(), 3);
  // Choosing CD to WMA forces the format.
  theSettings.SetMode(6);
  EXPECT_EQ(theSettings.GetWavFormatIndex(), 3);

  // Text that is not a number gives the default mode 1. A number out of range is treated
  // differently and moves to the nearest valid mode, as 99 does to 9 in a later test.
  Profile::WriteString("Settings", "Mode", "two");
  theSettings.Load();
  EXPECT_EQ(theSettings.GetMode(), 1);
}

TEST_F(SettingsTest, Mp3RecordIsUsedOnlyWhenExactly48Bytes) {
  Profile::WriteInt("settings_mp3", "Bitrate", 192);
  Profile::WriteInt("settings_mp3", "VBRQuality", 12);
  // A record of 44 bytes is ignored as a whole, and the single values in settings_mp3 are used
  // instead. That is where the 192 comes from, and the quality of 12 written there is brought to
  // 4.
  std::vector<uint8_t> short44(44, 0);
  Profile::WriteBinary("Settings", "MP3", short44.data(), short44.size());
  theSettings.Load();
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 192);
  EXPECT_EQ(theSettings.GetMp3().VBRQuality, 4);

  Mp3EncoderSettings stored;
  stored.VBRQuality = 12;
  stored.Bitrate = -5;
  // The record has twelve 32-bit fields, which makes the 48 bytes that are accepted. It now wins
  // over settings_mp3: the bitrate ends at 32, raised from the record's -5, and not at the 192
  // still stored there.
  const auto bytes = stored.ToBytes();
  Profile::WriteBinary("Settings", "MP3", bytes.data(), bytes.size());
  theSettings.Load();
  EXPECT_EQ(theSettings.GetMp3().VBRQuality, 4);  // the record is held to the page's ranges too
  EXPECT_EQ(theSettings.GetMp3().Bitrate, 32);
}

// Damaged or hostile numbers are held on load to what the controls that edit them can show, so
// that none reaches the size estimates, the encoders or the name templates.
TEST_F(SettingsTest, NumbersAreHeldToTheRangesOfTheirControlsOnLoad) {
  constexpr int kHuge = INT32_MAX;
  constexpr int kLow = INT32_MIN;
  Profile::WriteInt("Settings", "Mode", 99);
  Profile::WriteInt("Settings", "FES", 7);
  // Mode 99 is held to 9, so the sections read are those of mode 9: PlayList9 here and usetag9v1
  // for the tags.
  Profile::WriteInt("PlayList9", "SameDir", 5);
  Profile::WriteInt("PlayList9", "Absolute", -1);
  Profile::WriteInt("PlayList9", "Disabled", 7);
  Profile::WriteInt("PlayList9", "Type", 99);
  Profile::WriteInt("Mask_Editor_Playlist", "CaseConversion", 100);
  Profile::WriteInt("Mask_Editor_File", "CounterStartAt", 1000000000);
  Profile::WriteInt("Mask_Editor_File", "CounterLength", 50000000);
  Profile::WriteInt("Mask_Editor_File", "CaseConversion", -4);
  Profile::WriteInt("settings_id3", "usetag9v1", 42);
  Mp3EncoderSettings huge;
  // The twelve fields are all plain int32_t, so pointers to them let one loop fill the whole
  // record with the largest value.
  for (int32_t* f : {&huge.SampleRate, &huge.ChannelMode, &huge.Bitrate, &huge.MPEGVersion,
                     &huge.VBR, &huge.VBRMinBitrate, &huge.VBRMaxBitrate, &huge.VBRQuality,
                     &huge.Private, &huge.CRC, &huge.Copyright, &huge.Original})
    *f = kHuge;
  const auto bytes = huge.ToBytes();
  Profile::WriteBinary("Settings", "MP3", bytes.data(), bytes.size());
  OggEncoderSettings ogg;
  ogg.nominalBitrate = kHuge;
  ogg.minBitrate = -7;
  ogg.maxBitrate = 5;
  const auto oggBytes = ogg.ToBytes();
  Profile::WriteBinary("Settings", "OGG1", oggBytes.data(), oggBytes.size());
  // OGGMode names the record to load. Without it the one stored under OGG1 would not be read, as
  // preset 0 is the default.
  Profile::WriteString("Settings", "OGGMode", "OGG1");
  theSettings.Load();

  EXPECT_EQ(theSettings.GetMode(), 9);
  EXPECT_EQ(theSettings.GetExistingFilePolicy(), 2);
  const CPlaylistOptions playlist = theSettings.GetPlaylistOptions();
  // For the three switches any value other than zero counts as on, the negative one included: 5,
  // -1 and 7 all become 1.
  EXPECT_EQ(playlist.sameFolder, 1);
  EXPECT_EQ(playlist.fullPaths, 1);
  EXPECT_EQ(playlist.disabled, 1);
  EXPECT_EQ(playlist.type, 3);
  EXPECT_EQ(playlist.caseConversion, 6);
  const CFileNameMask mask = theSettings.GetFileMask();
  // Numbers go to the nearer end of their range: 1000000000 becomes 32767, a length of 50000000
  // becomes 6, and a case conversion of -4 becomes 0.
  EXPECT_EQ(mask.counterStart, 32767);
  EXPECT_EQ(mask.counterLength, 6);
  EXPECT_EQ(mask.caseConversion, 0);
  EXPECT_EQ(theSettings.GetAlbumTags().GetSwitch(9, TagId3v1), 1);
  // MPEG2 at its highest rate and bitrate; the CRC flag and the preset number keep their bits.
  Mp3EncoderSettings highest;
  // The limits for rate and bitrate depend on MPEGVersion, which is itself held to 1 here. That is
  // why huge values end at 24000 and 160, although 44100 and 256 are possible with version 0.
  highest.SampleRate = 24000;
  highest.ChannelMode = 2;
  highest.Bitrate = highest.VBRMinBitrate = highest.VBRMaxBitrate = 160;
  highest.MPEGVersion = highest.VBR = highest.Private = highest.Copyright = highest.Original = 1;
  highest.VBRQuality = 4;
  // The huge value has every bit but the sign bit set, and of those the ones in 0xF01 remain.
  highest.CRC = 0xF01;
  EXPECT_EQ(theSettings.GetMp3(), highest);
  EXPECT_EQ(theSettings.GetOgg().nominalBitrate, 320);
  EXPECT_EQ(theSettings.GetOgg().minBitrate, -1);  // not used
  EXPECT_EQ(theSettings.GetOgg().maxBitrate, 32);

  // The other end, through the old per-value MP3 settings.
  Profile::DeleteValue("Settings", "MP3");
  Profile::WriteInt("Settings", "Mode", -3);
  for (const char* name : {"SampleRate", "ChannelMode", "Bitrate", "MPEGVersion", "VBRMinBitrate",
                           "VBRMaxBitrate", "VBRQuality"})
    Profile::WriteInt("settings_mp3", name, kLow);
  theSettings.Load();
  EXPECT_EQ(theSettings.GetMode(), 0);
  // The fields that the loop above does not write, such as VBR and CRC, keep the defaults of a new
  // record.
  Mp3EncoderSettings lowest;  // MPEG1 at its lowest rate and bitrate
  lowest.SampleRate = 32000;
  lowest.ChannelMode = 0;
  lowest.Bitrate = lowest.VBRMinBitrate = lowest.VBRMaxBitrate = 32;
  lowest.MPEGVersion = 0;
  // VBRQuality ends at 4 from below as well as from above, so a bad value does not go to the
  // nearer end of a range.
  lowest.VBRQuality = 4;
  EXPECT_EQ(theSettings.GetMp3(), lowest);
}

TEST_F(SettingsTest, BinaryRecordsAreLittleEndianFieldByField) {
  Mp3EncoderSettings mp3;
  // Four different bytes show the order: the lowest, 0x04, comes first and the highest, 0x01,
  // last.
  mp3.SampleRate = 0x01020304;
  const auto b = mp3.ToBytes();
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  // Two fields of four bytes come before it, hence offset 8, and the default of 128 fits in the
  // lowest byte.
  EXPECT_EQ(b[8], 128);  // Bitrate is the third field

  // The mode is a single byte at offset 24, followed by three bytes of padding up to the full 28.
  // The padding is stored and compared too, so a record written earlier comes back unchanged.
  OggEncoderSettings ogg;
  ogg.quality = -1;
  ogg.bitrateMode = 3;
  ogg.padding[0] = 0xAA;
  ogg.padding[2] = 0x55;
  const auto o = ogg.ToBytes();
  EXPECT_EQ(o[20], 0xFF);
  EXPECT_EQ(o[24], 3);
  EXPECT_EQ(o[25], 0xAA);
  EXPECT_EQ(o[27], 0x55);
  OggEncoderSettings back;
  ASSERT_TRUE(back.FromBytes(std::vector<uint8_t>(o.begin(), o.end())));
  EXPECT_EQ(back, ogg);
  // One byte short of 28 is refused, as the last field would be incomplete.
  EXPECT_FALSE(back.FromBytes(std::vector<uint8_t>(27, 0)));
}

TEST_F(SettingsTest, OggPresets) {
  struct Row {
    const char* oggMode;
    int mode, nominal, min, max, quality;
  };
  // No records are stored yet, so these are the built-in numbers. Names other than OGG0 to OGG2,
  // such as "OGG7" or the cut-off "OG", lead to preset 3. A value of -1 means the field is not
  // used.
  const Row rows[] = {
      {"OGG0", 0, -1, 128, 128, -1},          {"OGG1", 1, 128, 128, 128, -1},
      {"OGG2", 2, 128, 112, 160, -1},         {"OGG3", 3, -1, -1, -1, 0x7FFFFFFF},
      {"OGG7", 3, -1, -1, -1, 0x7FFFFFFF},    {"OG", 3, -1, -1, -1, 0x7FFFFFFF},
  };
  for (const Row& r : rows) {
    Profile::WriteString("Settings", "OGGMode", r.oggMode);
    OggEncoderSettings ogg;
    // Set before loading and different from the default 44100, so a preset that reset the sample
    // rate would be noticed.
    ogg.sampleRate = 48000;
    ogg.LoadSelectedPreset();
    EXPECT_EQ(ogg.bitrateMode, r.mode) << r.oggMode;
    EXPECT_EQ(ogg.nominalBitrate, r.nominal) << r.oggMode;
    EXPECT_EQ(ogg.minBitrate, r.min) << r.oggMode;
    EXPECT_EQ(ogg.maxBitrate, r.max) << r.oggMode;
    EXPECT_EQ(ogg.quality, r.quality) << r.oggMode;
    EXPECT_EQ(ogg.sampleRate, 48000) << "sample rate is kept";
  }

  // A stored record of 28 bytes is loaded whole, then its mode byte set to the preset.
  OggEncoderSettings stored;
  stored.nominalBitrate = 200;
  // The stored mode disagrees with preset 1 on purpose. The 1 expected below shows that the preset
  // number wins over the byte in the record.
  stored.bitrateMode = 0;
  stored.padding[1] = 0x77;
  auto bytes = stored.ToBytes();
  Profile::WriteBinary("Settings", "OGG1", bytes.data(), bytes.size());
  OggEncoderSettings loaded;
  loaded.LoadPreset(1);
  EXPECT_EQ(loaded.nominalBitrate, 200);
  EXPECT_EQ(loaded.bitrateMode, 1);
  EXPECT_EQ(loaded.padding[1], 0x77);

  // Saving stores the mode name and the record under it.
  loaded.SavePreset();
  EXPECT_EQ(Profile::GetString("Settings", "OGGMode"), "OGG1");
  OggEncoderSettings again;
  again.LoadSelectedPreset();
  EXPECT_EQ(again, loaded);
}

TEST_F(SettingsTest, PlaylistOptionsBelongToTheModeTheyWereSavedIn) {
  theSettings.SetMode(3);
  CPlaylistOptions pl = theSettings.GetPlaylistOptions();
  pl.type = 2;
  // An empty template is not kept: after saving and loading, the default template is back.
  pl.nameTemplate = "";
  theSettings.SetPlaylistOptions(pl);
  theSettings.Save();
  // -9 is returned if the value is missing, so it cannot be confused with a type that was really
  // stored.
  EXPECT_EQ(Profile::GetInt("PlayList3", "Type", -9), 2);

  theSettings.Load();
  EXPECT_EQ(theSettings.GetMode(), 3);
  EXPECT_EQ(theSettings.GetPlaylistOptions().type, 2);
  EXPECT_EQ(theSettings.GetPlaylistOptions().nameTemplate, "<year> - <album>");

  Profile::WriteInt("Settings", "Mode", 1);
  // A stored type of 0 stands for no playlist. On load it turns into type 1 with the disabled flag
  // set, so the type always names a real format and the flag alone says that none is written.
  Profile::WriteInt("PlayList1", "Type", 0);
  theSettings.Load();
  EXPECT_EQ(theSettings.GetPlaylistOptions().type, 1);
  EXPECT_EQ(theSettings.GetPlaylistOptions().disabled, 1);
}

TEST_F(SettingsTest, FileMaskSplitsIntoFileAndExpandedFolderParts) {
  CAlbumTagDefaults tags;
  tags.artist = "A";
  tags.album = "B";
  struct Row {
    const char* text;
    const char* file;
    const char* folder;
  };
  // Both slashes separate levels, and leading ones are dropped. The last level is the file part
  // and keeps its placeholders, to be filled in for each track. The levels before it are expanded
  // from the album tags at once, trimmed of blanks, and closed with a backslash each. An empty
  // mask becomes "Track <number>".
  const Row rows[] = {
      {"\\<artist>\\<album>\\<number> <title>", "<number> <title>", "A\\B\\"},
      {"<artist>/<album>/<title>", "<title>", "A\\B\\"},
      {"", "Track <number>", ""},
      {"\\\\<title>", "<title>", ""},
      {"<genre>\\<title>", "<title>", ""},  // empty folder name disappears
      {"x  \\ y\\<title>", "<title>", "x\\y\\"},
  };
  for (const Row& r : rows) {
    CFileNameMask mask;
    EXPECT_TRUE(mask.SetMask(r.text, tags, 0, true)) << r.text;
    EXPECT_EQ(mask.filePart, r.file) << r.text;
    EXPECT_EQ(mask.folderPart, r.folder) << r.text;
  }
  CFileNameMask mask;
  mask.SetMask("<title>", tags, 0, false);
  // The result says whether the mask was worked out again. The same text gives false, unless the
  // last argument forces it, which is needed because the folder part also depends on tags that may
  // have changed.
  EXPECT_FALSE(mask.SetMask("<title>", tags, 0, false));
  EXPECT_TRUE(mask.SetMask("<title>", tags, 0, true));
}

TEST_F(SettingsTest, HostileAlbumTagsStayBelowTheOutputFolder) {
  struct Row {
    const char* artist;
    const char* album;
  };
  const Row rows[] = {{"..", ".."},     {"../../x", "y"}, {"/etc", "passwd"},
                      {"a\\b", "c/d"},  {".", "\t\n"},    {"x.", "CON"}};
  // With the built-in table and with an empty one (no replacement pairs at all).
  for (int emptyTable = 0; emptyTable < 2; ++emptyTable) {
    if (emptyTable) {
      // A count of 0 stored in the profile means an empty table and not the built-in one. With no
      // pairs to replace slashes, the folder names must still come out harmless.
      Profile::WriteInt("SymbolReplacementID3toTag", "ItemsCount", 0);
      theSettings.ReloadSymbolTable();
    }
    for (const Row& r : rows) {
      CAlbumTagDefaults tags;
      tags.artist = r.artist;
      tags.album = r.album;
      CFileNameMask mask;
      mask.SetMask("<artist>\\<album>\\<title>", tags, 0, true);
      const std::string folder = mask.folderPart.ToStdString();
      size_t start = 0;
      // Takes one folder name at a time, up to its closing backslash. For "A\B\" it checks "A" and
      // then "B", and ends when start reaches the length.
      while (start < folder.size()) {
        const size_t end = folder.find('\\', start);
        // This has to stop the test and not just report: adding 1 to npos gives 0, so the loop
        // would start over without end.
        ASSERT_NE(end, std::string::npos) << folder;
        const std::string name = folder.substr(start, end - start);
        EXPECT_FALSE(name.empty() || name == "." || name == "..") << r.artist << " -> " << folder;
        EXPECT_EQ(name.find('/'), std::string::npos) << folder;
        // Where char is signed, the bytes of UTF-8 letters are negative and would look like
        // control characters without the cast.
        for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << folder;
        start = end + 1;
      }
    }
  }
}

TEST_F(SettingsTest, FoldersAreNormalised) {
  theSettings.SetOutputDir("/data/Music");
  EXPECT_EQ(theSettings.GetOutputDir(), "/data/Music/");
  // An empty folder stands for the default one, so the output folder is never empty.
  theSettings.SetOutputDir("");
  EXPECT_EQ(theSettings.GetOutputDir(), GetDefaultFolder());

  theSettings.SetFileMask("<artist>\\<title>");
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& t) { t.artist = "Band"; });
  // The artist was set after the mask, so the folder part must be expanded again before it holds
  // "Band\". GetOutputFolder then joins it to the output directory and turns the backslash into a
  // slash.
  theSettings.RefreshFileMask(false);
  theSettings.SetOutputDir("/out");
  EXPECT_EQ(theSettings.GetOutputFolder(), "/out/Band/");
}

TEST_F(SettingsTest, RefreshFileMaskRedrawsTheInfoBarOnlyWhenAsked) {
  // Stands in for the main window and counts the redraws. The other functions are there because
  // the interface requires them.
  struct Window : IMainWindowServices {
    int redraws = 0;
    void RefreshAll() override {}
    void RedrawInfoBar() override { ++redraws; }
    int GetSelectedTrackIndex() override { return 0; }
    void CloseMainWindow() override {}
  } window;
  theSettings.RefreshFileMask(true);  // no main window: nothing to call
  IMainWindowServices* previous = SetMainWindowServices(&window);
  theSettings.RefreshFileMask(false);
  theSettings.RefreshFileMask(true);
  // The window is a local object, so the pointer to it must be taken back before the test returns.
  SetMainWindowServices(previous);
  // Of the three calls only the last one counts: the first came before the window was set, and the
  // second passed false.
  EXPECT_EQ(window.redraws, 1);
}

TEST_F(SettingsTest, BitrateTextByMode) {
  Mp3EncoderSettings mp3;
  mp3.Bitrate = 256;
  theSettings.SetMp3(mp3);
  theSettings.SetMode(1);
  EXPECT_EQ(theSettings.GetBitrateText(), "256");
  mp3.VBR = 1;
  theSettings.SetMp3(mp3);
  EXPECT_EQ(theSettings.GetBitrateText(), "VBR");

  theSettings.SetMode(5);
  // Indexed by preset: 0 and 1 show their bitrate, 2 and 3 the name of their method.
  const char* expected[] = {"128", "128", "ABR", "VBR"};
  for (int n = 0; n < 4; ++n) {
    theSettings.LoadOggPreset(n);
    EXPECT_EQ(theSettings.GetBitrateText(), expected[n]) << n;
  }
  theSettings.SetMode(0);
  // Mode 0 writes WAV, which has no encoder bitrate to show.
  EXPECT_TRUE(theSettings.GetBitrateText().IsEmpty());

  theSettings.SetMode(8);
  testsupport::FakeApplication app;
  EXPECT_TRUE(theSettings.GetBitrateText().IsEmpty());  // no codec
  // For WMA the bitrate comes from the application's codec and not from theSettings, so the text
  // changes without another call to theSettings.
  app.wmaCodec.emplace().bitrate = 96;
  EXPECT_EQ(theSettings.GetBitrateText(), "96");
}

TEST_F(SettingsTest, TemplateSectionFollowsModeFamilyAndCompilation) {
  // Indexed by mode and named after the target format, so converting OGG, WMA or MP3 to WAV (modes
  // 4, 7 and 9) uses the WAV templates.
  const char* family[ModeCount] = {"WAV", "MP3", "MP3", "OGG", "WAV",
                                   "OGG", "WMA", "WAV", "WMA", "WAV"};
  for (int compilation = 0; compilation < 2; ++compilation) {
    theSettings.SetCompilation(compilation);
    for (int m = 0; m < ModeCount; ++m) {
      theSettings.SetMode(m);
      EXPECT_EQ(theSettings.GetTemplateSection(),
                std::string("Templates\\") + family[m] +
                    (compilation ? "_Compilation" : "_Album"));
    }
  }
  theSettings.SetCompilation(false);
  // A mode outside the table falls back to the MP3 section.
  theSettings.SetMode(42);
  EXPECT_EQ(theSettings.GetTemplateSection(), "Templates\\MP3_Album");

  // The mask comes from the template the mask editor selected.
  Profile::WriteInt("Settings", "Mode", 3);
  // The mode leads to the section and LastSelection to the value in it: mode 3 gives OGG_Album,
  // and selection 2 gives Template2. A selection of -1 points to no template, so the default mask
  // is used.
  Profile::WriteInt("Templates\\OGG_Album", "LastSelection", 2);
  Profile::WriteString("Templates\\OGG_Album", "Template2", "<album>\\<number>");
  Profile::WriteInt("Mask_Editor_File", "CounterLength", 3);
  theSettings.Load();
  EXPECT_EQ(theSettings.GetFileMask().mask, "<album>\\<number>");
  EXPECT_EQ(theSettings.GetFileMask().counterLength, 3);
  Profile::WriteInt("Templates\\OGG_Album", "LastSelection", -1);
  theSettings.Load();
  EXPECT_EQ(theSettings.GetFileMask().mask, "<number> - <title>");
}

TEST(FileNames, Validity) {
  // 2601 characters is the longest name accepted. One more is refused.
  const std::string long2601(2601, 'a'), long2602(2602, 'a');
  struct Row {
    const char* name;
    bool valid;
  };
  // Dots and blanks are allowed inside a name but not at its ends. The backslash is valid, as it
  // is an ordinary character in a Linux file name.
  const Row rows[] = {{"a.b", true},   {".a", false},   {"a.", false},  {"a ", false},
                      {" a", false},   {"\ta", false},  {"a:b", false}, {"a/b", false},
                      {"a?b", false},  {"a*b", false},  {"a\"b", false}, {"a<b>", false},
                      {"a|b", false},  {"", false},     {"ünï", true},  {"a\\b", true},
                      {long2601.c_str(), true},         {long2602.c_str(), false}};
  for (const Row& r : rows) EXPECT_EQ(IsValidFileName(r.name), r.valid) << r.name;
  EXPECT_FALSE(IsValidFileName(nullptr));
}

TEST(FileNames, FoldersAreCreatedLevelByLevel) {
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  CreateFolderPath((dir.Str() + "/a/b/").c_str());
  EXPECT_TRUE(fs::is_directory(dir.Path() / "a" / "b"));

  // " d" begins with a blank and is not a valid name, so creation stops there. The level made
  // before it, "c", stays.
  CreateFolderPath((dir.Str() + "/c/ d/e").c_str());
  EXPECT_TRUE(fs::is_directory(dir.Path() / "c"));
  EXPECT_FALSE(fs::exists(dir.Path() / "c" / " d"));

  // Only absolute paths are accepted. Otherwise the folder would appear in whatever directory the
  // program was started from.
  CreateFolderPath("relative/x");
  EXPECT_FALSE(fs::exists("relative"));

  testsupport::WriteFile(dir.File("file"), "x");
  CreateFolderPath((dir.Str() + "/file/sub/").c_str());  // a file in the way stops it
  EXPECT_FALSE(fs::exists(dir.Path() / "file" / "sub"));
}

TEST(FileNames, MakingAFolderPathSaysWhyItCouldNot) {
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  testsupport::WriteFile(dir.File("file"), "x");
  // The colon makes this name one that MakeFolderPath would not create, so the test has to create
  // it by other means. Names are checked for new levels only, which is why "sub" can be made below
  // it.
  fs::create_directories(dir.Path() / "odd:name");
  struct Row {
    std::string path;
    int error;
  };
  // The order matters, as the second row relies on the folders made by the first. The result is 0
  // or an errno value. A path without a closing slash still means a folder throughout, so "/file"
  // fails with ENOTDIR.
  const Row rows[] = {
      {dir.Str() + "/new/deeper/", 0},
      {dir.Str() + "/new/deeper/", 0},  // already there
      {dir.Str() + "/odd:name/", 0},    // an existing level is taken as it is
      {dir.Str() + "/odd:name/sub", 0},
      {dir.Str() + "/file/sub/", ENOTDIR},
      {dir.Str() + "/file", ENOTDIR},
      {dir.Str() + "/bad|name/", EINVAL},
      {"relative/x", EINVAL},
      {"/" + std::string(2700, 'a'), ENAMETOOLONG},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MakeFolderPath(r.path.c_str()), r.error) << r.path;
    std::error_code ignored;
    // The form with an error_code is used because the other one would throw for the path with the
    // overlong name.
    EXPECT_EQ(fs::is_directory(r.path, ignored), r.error == 0) << r.path;
  }
}

// The worker reads while the main thread changes: every value read is one that was written.
TEST_F(SettingsTest, ReadersOnOtherThreadsSeeWholeValues) {
  Mp3EncoderSettings mp3;
  // The two fields are written with equal values throughout, so a reader that sees them differ has
  // caught a record copied while half changed.
  mp3.Bitrate = mp3.VBRMaxBitrate = -1;
  theSettings.SetMp3(mp3);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop.load()) {
        const CStr out = theSettings.GetOutputDir();
        // The default folder is allowed because readers may run before the first change. Folders
        // read back with their closing slash, so "/a" is seen as "/a/".
        if (out != "/a/" && out != "/bb/" && out != GetDefaultFolder()) ++bad;
        const Mp3EncoderSettings mp3 = theSettings.GetMp3();
        if (mp3.Bitrate != mp3.VBRMaxBitrate) ++bad;
        (void)theSettings.IsTargetMp3();
        (void)theSettings.GetFileMask();
        (void)theSettings.GetBitrateText();
      }
    });
  for (int i = 0; i < 2000; ++i) {
    theSettings.SetOutputDir(i % 2 ? "/a" : "/bb");
    mp3.Bitrate = mp3.VBRMaxBitrate = i;
    theSettings.SetMp3(mp3);
    // Goes through the ten modes in turn, so readers also meet the mode changing in the middle of
    // their questions.
    theSettings.SetMode(i % 10);
    theSettings.SetFileMask(i % 2 ? "<artist>\\<title>" : "<title>");
  }
  // Must be set before the joins, since the readers loop until they see it.
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace

namespace {

TEST_F(SettingsTest, PlaylistFileNameFromTheAlbumTags) {
  CAlbumTagDefaults tags;
  tags.artist = "A/C";
  tags.album = "B";
  tags.year = "1999";
  struct Row {
    const char* templ;
    int type;
    const char* expected;
  };
  // The slash inside the artist becomes "-", so "A/C" stays one level, while the backslash in the
  // template does separate a folder. An empty result becomes "playlist". Types 1 and 2 add ".m3u",
  // type 3 adds ".pls", and type 4, which is no known type, adds nothing.
  const Row rows[] = {{"<year> - <album>", 1, "1999 - B.m3u"},
                      {"<artist>\\<album>", 2, "A-C\\B.m3u"},
                      {"<comment>", 3, "playlist.pls"},
                      {"list", 4, "list"}};
  for (const Row& r : rows) {
    CPlaylistOptions options;
    options.nameTemplate = r.templ;
    options.type = r.type;
    options.BuildFileName(tags);
    EXPECT_EQ(options.fileName, r.expected) << r.templ;
  }
}

}  // namespace

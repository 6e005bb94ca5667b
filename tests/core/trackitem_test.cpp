// Track items: parts and paths by mode, the worker predicates, status text, icon and percent,
// state changes and size estimates.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "tests/support/FakeApplication.h"
#include "tests/support/TestSupport.h"

namespace {

// How an item is built for a table row.
enum Kind {
  // The order counts: Make() takes each kind up to SegOff as a disc track, so a new disc kind
  // belongs before File and a new file kind after SegOff.
  CdOn,     // audio track on the disc
  CdOff,    // audio track not on the disc
  DataOn,   // data track on the disc
  DataOff,
  SegOn,    // CD segment on the disc
  SegOff,
  File,     // input file of the mode that exists
  FileGone, // input file of the mode that has gone
  Bare,     // no part present but those the row names
};

// Extension of the source file, indexed by mode number. Mode 4 reads .ogg, 7 reads .wma and 9
// reads .mp3; the disc modes 0, 1, 5 and 6 hold .wav only to keep the index in step.
const char* const kExtensions[] = {".wav", ".wav", ".wav", ".wav", ".ogg",
                                   ".wav", ".wav", ".wma", ".wav", ".mp3"};

// Gives each test settings with a fresh output folder and a folder of small input files. The
// settings are global, so a test sets its mode before it builds an item with Make().
class TrackItemTest : public ::testing::Test {
protected:
  void SetUp() override {
    theSettings.Load();
    theSettings.SetOutputDir(out.Folder().c_str());
    // Each file is 100 bytes long, and the size tests expect that number for a part that is
    // present. No file named "gone" is written, which is what FileGone rests on.
    for (const char* name : {"part.wav", "part.mp3", "part.ogg", "part.wma", "src.wav", "src.ogg",
                             "src.wma", "src.mp3"})
      testsupport::WriteFile(files.File(name), std::string(100, 'x'));
  }
  // Runs before the fixture's members are destroyed, so the profile and the folders still exist
  // while the list is cleared and the settings are loaded again.
  void TearDown() override {
    ClearTrackList();
    theSettings.Load();
  }

  // Returns a reference into the item, so a test can change the part through it. Any letter other
  // than w, m, o and a gives the disc part; the tables write it as 'c'.
  static CTrackFormatInfo& Part(CTrackItem& item, char c) {
    switch (c) {
      case 'w': return item.wav;
      case 'm': return item.mp3;
      case 'o': return item.ogg;
      case 'a': return item.wma;
      default: return item.cd;
    }
  }

  // Built in the current mode. `present` names the file parts marked present, each with an
  // existing file: w WAV, m MP3, o OGG, a WMA.
  std::unique_ptr<CTrackItem> Make(Kind kind, const char* present = "") {
    // Some tests use modes such as 10, -1 or 12. The range check keeps those from reading outside
    // kExtensions and gives them .wav instead.
    const int mode = theSettings.GetMode();
    const char* ext = mode >= 0 && mode < ModeCount ? kExtensions[mode] : ".wav";
    std::string source;
    if (kind == File) source = files.File(std::string("src") + ext);
    if (kind == FileGone) source = files.File(std::string("gone") + ext);
    // The constructor reads the current mode to decide which part takes the source path, so
    // SetMode() has to come before Make(). The path stays empty for the disc kinds and for Bare.
    auto item = std::make_unique<CTrackItem>(source.c_str());
    // In a file mode the constructor marks the source part present even for a bare item, so the
    // flags are cleared here, before the loop below sets those the row asks for.
    if (kind == Bare)
      for (char c : std::string("wmoa")) Part(*item, c).present = false;
    // Set after construction, because the constructor takes only a path and knows nothing of the
    // disc track the row describes.
    if (kind <= SegOff) {
      item->cd.present = kind == CdOn || kind == DataOn || kind == SegOn;
      item->cd.isAudio = kind != DataOn && kind != DataOff;
      item->cd.isSegment = kind == SegOn || kind == SegOff;
    }
    // The letter's place in "wmoa" picks the file: 'o' is at 2 and gives part.ogg. A letter
    // outside that string would index past the array, so rows may use only these four.
    for (const char* p = present; *p; ++p) {
      CTrackFormatInfo& part = Part(*item, *p);
      const std::string names[] = {"part.wav", "part.mp3", "part.ogg", "part.wma"};
      part.SetPath(files.File(names[std::string("wmoa").find(*p)]).c_str());
      part.present = true;
    }
    return item;
  }

  // Declared first, so it is built before the two folders and destroyed after them.
  testsupport::ScopedProfile profile;
  testsupport::TempDir out;
  testsupport::TempDir files;
};

// The mode alone decides what the constructor does with its path: one file mode fills the WAV
// part, another the MP3 part, and a disc mode drops the path.
TEST_F(TrackItemTest, ConstructionTakesTheSourceFileOfFileModes) {
  theSettings.SetMode(ModeWavToMp3);
  CTrackItem file("/music/My.Song.wav");
  EXPECT_TRUE(file.checked);
  EXPECT_FALSE(file.busy);
  EXPECT_EQ(file.percent, 0);
  EXPECT_EQ(file.playState, 0);
  EXPECT_EQ(file.next, nullptr);
  EXPECT_EQ(file.prev, nullptr);
  // No file is made at this path, yet the part counts as present: the constructor does not look on
  // the disk. The worker predicates do, as the FileGone rows show.
  EXPECT_TRUE(file.wav.present);
  EXPECT_EQ(file.wav.folder, "/music/");
  EXPECT_EQ(file.wav.fileName, "My.Song.wav");
  // The title is cut at the last dot only, so the dot inside the name stays.
  EXPECT_EQ(file.tags.title, "My.Song");
  EXPECT_FALSE(file.mp3.present);
  // A new item has no genre, and -1 stands for that; 0 could not, since it is an index into the
  // genre list.
  EXPECT_EQ(file.tags.genre, -1);
  EXPECT_EQ(file.tags.track, 0);
  EXPECT_EQ(file.seconds, 0);

  theSettings.SetMode(ModeMp3ToWav);
  CTrackItem mp3("/music/a.mp3");
  EXPECT_TRUE(mp3.mp3.present);
  EXPECT_FALSE(mp3.wav.present);
  EXPECT_EQ(mp3.GetSourcePart().fileName, "a.mp3");

  theSettings.SetMode(ModeCdToOgg);
  CTrackItem cd("/music/ignored.wav");
  // In a disc mode even the disc part starts as not present; Make() sets it for the kinds that
  // need it.
  for (char c : std::string("cwmoa")) EXPECT_FALSE(Part(cd, c).present) << c;
  EXPECT_EQ(cd.wav.fileName, "");
  EXPECT_EQ(cd.tags.title, "");
}

TEST_F(TrackItemTest, TitleFromFileNameStripsTheExtensionAtTheLastDot) {
  const std::pair<const char*, const char*> rows[] = {
      {"/m/track", "track"},            // no extension: nothing is cut
      {"/m/song.flac", "song"},         // any length of extension
      {"/m/a.b.wav", "a.b"},
      {"/m.dir/noext", "noext"},        // a dot in a folder is no extension
      {"/m/.hidden", ".hidden"},        // a leading dot starts no extension
      {"/m/x.", "x"},
      {"plain.mp3", "plain"},
      {"/m/", ""},
  };
  CTrackTags tags;
  for (const auto& [name, title] : rows) {
    // The call must replace the title even when it is marked as edited. The same object serves
    // every row, so a title left over from the row before would show, above all in the last row,
    // which expects an empty one.
    tags.titleEdited = true;
    tags.SetTitleFromFileName(name);
    EXPECT_EQ(tags.title, title) << name;
  }
}

TEST_F(TrackItemTest, TagSwitchesComeFromTheModeDefaults) {
  // All switches go on first, so a zero found later comes from the mode and not from the defaults.
  CAlbumTagDefaults defaults = theSettings.GetAlbumTags();
  for (int m = 0; m < ModeCount; ++m)
    for (int k = 0; k < 4; ++k) defaults.tagSwitches[m][k][0] = 1;
  theSettings.SetAlbumTags(defaults);
  // The zeros are modes 0, 4, 7 and 9, the ones whose target is a WAV file. The Vorbis and WMA
  // switches are not masked this way and follow the defaults in each mode.
  const bool id3[ModeCount] = {0, 1, 1, 1, 0, 1, 1, 0, 1, 0};
  for (int m = 0; m < ModeCount; ++m) {
    theSettings.SetMode(m);
    // The switches are read when the object is built, so it is created inside the loop, after
    // SetMode().
    CTrackTags tags;
    EXPECT_EQ(tags.writeId3v1, id3[m]) << m;
    EXPECT_EQ(tags.writeId3v2, id3[m]) << m;
    EXPECT_EQ(tags.writeVorbis, 1) << m;
    EXPECT_EQ(tags.writeWma, 1) << m;
  }
  // Two switches go off and ID3v1 stays on, which shows that each tag kind reads its own entry of
  // the mode's row.
  defaults.tagSwitches[ModeCdToOgg][TagVorbis][0] = 0;
  defaults.tagSwitches[ModeCdToOgg][TagId3v2][0] = 0;
  theSettings.SetAlbumTags(defaults);
  theSettings.SetMode(ModeCdToOgg);
  CTrackTags tags;
  EXPECT_EQ(tags.writeVorbis, 0);
  EXPECT_EQ(tags.writeId3v1, 1);
  EXPECT_EQ(tags.writeId3v2, 0);
}

TEST_F(TrackItemTest, GenreAndNumberTexts) {
  CTrackTags tags;
  EXPECT_FALSE(tags.IsGenreValid());
  EXPECT_EQ(tags.GetGenreName(), "");
  EXPECT_EQ(tags.FormatGenreFrame(), "");
  EXPECT_EQ(tags.FormatTrackNumber(), "0");
  tags.genre = 14;
  tags.track = 7;
  EXPECT_EQ(tags.GetGenreName(), "Blues");
  // The genre field is a place in the program's own list, while the frame holds the ID3 number:
  // index 14 is Blues here, and ID3 numbers Blues 0.
  EXPECT_EQ(tags.FormatGenreFrame(), "(0)");
  EXPECT_EQ(tags.FormatTrackNumber(), "7");
  // Past the end of the valid range: the name must come back empty instead of being read from
  // beyond the list.
  tags.genre = 128;
  EXPECT_FALSE(tags.IsGenreValid());
  EXPECT_EQ(tags.GetGenreName(), "");
}

// Source and target are parts, input and output are paths, and they need not match. In mode 1 the
// source is the disc but the input path is the WAV, which the encoding step reads. Modes 10 and -1
// fall back to disc and OGG parts with empty paths.
TEST_F(TrackItemTest, PartsAndPathsByMode) {
  struct Row {
    int mode;
    char source, target, input, output;  // '-' for an empty path
    int discTrack;
  };
  const Row rows[] = {
      {0, 'c', 'w', '-', 'w', 4}, {1, 'c', 'm', 'w', 'm', 4}, {2, 'w', 'm', 'w', 'm', 7},
      {3, 'w', 'o', 'w', 'o', 7}, {4, 'o', 'w', 'o', 'w', 7}, {5, 'c', 'o', '-', 'o', 4},
      {6, 'c', 'a', '-', 'a', 4}, {7, 'a', 'w', 'a', 'w', 7}, {8, 'w', 'a', 'w', 'a', 7},
      {9, 'm', 'w', 'm', 'w', 7}, {10, 'c', 'o', '-', '-', 7}, {-1, 'c', 'o', '-', '-', 7},
  };
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    auto item = Make(Bare);
    // Two different numbers tell where the result came from: modes 0, 1, 5 and 6 must answer 4
    // from the disc part, the others 7 from the tags.
    item->cd.trackIndex = 4;
    item->tags.track = 7;
    for (char c : std::string("wmoa")) {
      // Each path ends in its part's own letter, so a mix-up of parts shows in the failure text.
      Part(*item, c).SetPath((std::string("/f/") + c).c_str());
      Part(*item, c).deleteAfter = false;
    }
    EXPECT_EQ(&item->GetSourcePart(), &Part(*item, r.source)) << r.mode;
    EXPECT_EQ(&item->GetTargetPart(), &Part(*item, r.target)) << r.mode;
    const std::string in = r.input == '-' ? "" : std::string("/f/") + r.input;
    const std::string outPath = r.output == '-' ? "" : std::string("/f/") + r.output;
    EXPECT_EQ(item->GetInputFilePath(), in.c_str()) << r.mode;
    EXPECT_EQ(item->GetOutputFilePath(), outPath.c_str()) << r.mode;
    EXPECT_EQ(item->GetDiscTrackNumber(), r.discTrack) << r.mode;
    for (char c : std::string("wmoa")) {
      // Sets exactly one flag at a time. The answer must be true only when that part is the input,
      // so in modes without an input path it stays false for all four.
      for (char d : std::string("wmoa")) Part(*item, d).deleteAfter = d == c;
      EXPECT_EQ(item->GetDeleteInputFlag(), r.input == c) << r.mode << " " << c;
    }
  }
  theSettings.SetMode(ModeWavToMp3);
  // None of these parts is present, yet each getter must still give the path that was set.
  auto item = Make(Bare);
  item->wav.SetPath("/a/b.wav");
  item->mp3.SetPath("/c/d.mp3");
  item->ogg.SetPath("/e/f.ogg");
  item->wma.SetPath("/g/h.wma");
  EXPECT_EQ(item->GetWavPath(), "/a/b.wav");
  EXPECT_EQ(item->GetMp3Path(), "/c/d.mp3");
  EXPECT_EQ(item->GetOggPath(), "/e/f.ogg");
  EXPECT_EQ(item->GetWmaPath(), "/g/h.wma");
}

// Which pass wants an item: "RO", R the reading pass, O the other one.
TEST_F(TrackItemTest, WorkerPredicatesByModeAndItemKind) {
  // The first digit of passes is the expected NeedsWorkInPass(true), the second
  // NeedsWorkInPass(false).
  struct Row {
    int mode;
    Kind kind;
    const char* present;
    const char* passes;
  };
  std::vector<Row> rows;
  // The columns of the table below follow this order, so a change here needs the same change in
  // each row there.
  const Kind kinds[] = {CdOn, CdOff, DataOn, SegOn, File, FileGone};
  //                        CdOn  CdOff DataOn SegOn File  FileGone
  const char* const fresh[11][6] = {
      /* 0 */ {"11", "00", "00", "11", "00", "00"},
      /* 1 */ {"10", "00", "00", "10", "00", "00"},
      /* 2 */ {"00", "00", "00", "00", "11", "00"},
      /* 3 */ {"00", "00", "00", "00", "11", "00"},
      /* 4 */ {"00", "00", "00", "00", "11", "00"},
      /* 5 */ {"11", "00", "00", "11", "00", "00"},
      /* 6 */ {"11", "00", "00", "11", "00", "00"},
      /* 7 */ {"00", "00", "00", "00", "11", "00"},
      /* 8 */ {"00", "00", "00", "00", "11", "00"},
      /* 9 */ {"00", "00", "00", "00", "11", "00"},
      /* 10 */ {"00", "00", "00", "00", "00", "00"},
  };
  // Modes 0, 5 and 6 finish a disc track in one go, so either pass may take it. Mode 1 offers only
  // the reading pass at first, because the encoder needs the WAV. File modes need an input that
  // exists, and mode 10 wants nothing.
  for (int m = 0; m <= 10; ++m)
    for (int k = 0; k < 6; ++k) rows.push_back({m, kinds[k], "", fresh[m][k]});
  // Results already there.
  const Row done[] = {
      {0, CdOn, "w", "00"},   {1, CdOn, "w", "01"},   {1, CdOn, "m", "00"},
      {1, CdOn, "wm", "00"},  {2, File, "m", "00"},   {3, File, "o", "00"},
      {4, File, "w", "00"},   {5, CdOn, "o", "00"},   {5, CdOn, "w", "11"},
      {6, CdOn, "a", "00"},   {6, CdOn, "w", "11"},   {7, File, "w", "00"},
      {8, File, "a", "00"},   {9, File, "w", "00"},   {2, CdOn, "w", "11"},
  };
  // In mode 1 a WAV moves the item from the reading pass to the other one, "10" to "01". In modes
  // 5 and 6 a WAV is no result, so both passes still want it. The last row shows a file mode going
  // by its source part, even on an item with a disc track.
  rows.insert(rows.end(), std::begin(done), std::end(done));

  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    auto item = Make(r.kind, r.present);
    const std::string where = "mode " + std::to_string(r.mode) + " kind " +
                              std::to_string(r.kind) + " present '" + r.present + "'";
    const bool reading = r.passes[0] == '1', other = r.passes[1] == '1';
    EXPECT_EQ(item->NeedsWorkInPass(true), reading) << where;
    EXPECT_EQ(item->NeedsWorkInPass(false), other) << where;
    EXPECT_EQ(item->NeedsWork(), reading || other) << where;
    EXPECT_EQ(item->IsQueuedForPass(true), reading) << where;
    EXPECT_EQ(item->IsQueuedForPass(false), other) << where;
    // Without its check mark the item must leave both queues, whatever work it still has.
    item->checked = false;
    EXPECT_FALSE(item->IsQueuedForPass(true)) << where;
    EXPECT_FALSE(item->IsQueuedForPass(false)) << where;
    // The check mark comes back first, so that busy is the only reason left for the refusals
    // below.
    item->checked = true;
    item->busy = true;
    EXPECT_FALSE(item->NeedsWorkInPass(true)) << where;
    EXPECT_FALSE(item->NeedsWorkInPass(false)) << where;
    EXPECT_FALSE(item->NeedsExtraction()) << where;
    EXPECT_FALSE(item->IsQueuedForPass(true)) << where;
  }

  // The file conversion test does not look at busy.
  theSettings.SetMode(ModeWavToOgg);
  auto file = Make(File);
  file->busy = true;
  EXPECT_TRUE(file->NeedsFileConversion());
  EXPECT_FALSE(file->NeedsWork());
}

// Pending means a result is still to be made, clearable means there is one to take away. In file
// modes both also need the source part, so {2, "m"} is neither. In mode 1 a WAV alone already ends
// pending and can be cleared, though the encoding is still to do.
TEST_F(TrackItemTest, PendingAndClearableByMode) {
  struct Row {
    int mode;
    const char* present;
    bool pending, clearable;
  };
  const Row rows[] = {
      {0, "", 1, 0},    {0, "w", 0, 1},   {1, "", 1, 0},    {1, "w", 0, 1},   {1, "m", 0, 1},
      {1, "wm", 0, 1},  {2, "w", 1, 0},   {2, "wm", 0, 1},  {2, "m", 0, 0},   {3, "w", 1, 0},
      {3, "wo", 0, 1},  {3, "o", 0, 0},   {4, "o", 1, 0},   {4, "ow", 0, 1},  {4, "w", 0, 0},
      {5, "", 1, 0},    {5, "o", 0, 1},   {5, "w", 1, 0},   {6, "", 1, 0},    {6, "w", 1, 0},
      {6, "a", 0, 1},   {7, "a", 1, 0},   {7, "aw", 0, 1},  {7, "w", 0, 0},   {8, "w", 1, 0},
      {8, "wa", 0, 1},  {9, "m", 1, 0},   {9, "mw", 0, 1},  {9, "w", 0, 0},   {10, "", 1, 0},
      {10, "wmoa", 1, 0},
  };
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    auto item = Make(Bare, r.present);
    EXPECT_EQ(item->IsPending(), r.pending) << r.mode << " " << r.present;
    EXPECT_EQ(item->HasClearableStatus(), r.clearable) << r.mode << " " << r.present;
    // Busy must turn both answers off in each row, including those that expected true a moment
    // ago.
    item->busy = true;
    EXPECT_FALSE(item->IsPending()) << r.mode;
    EXPECT_FALSE(item->HasClearableStatus()) << r.mode;
  }
}

TEST_F(TrackItemTest, PlayablePredicates) {
  theSettings.SetMode(ModeCdToMp3);
  auto cd = Make(CdOn, "wm");
  EXPECT_TRUE(cd->CanPlayCd());
  EXPECT_TRUE(cd->HasWavFile());
  EXPECT_TRUE(cd->HasMp3File());
  EXPECT_FALSE(cd->HasOggFile());
  EXPECT_FALSE(cd->HasWmaFile());
  // Busy blocks play from the disc only; the file predicates do not ask for it.
  cd->busy = true;
  EXPECT_FALSE(cd->CanPlayCd());
  EXPECT_TRUE(cd->HasWavFile());  // a file plays while the item converts
  EXPECT_FALSE(Make(DataOn)->CanPlayCd());
  EXPECT_FALSE(Make(CdOff)->CanPlayCd());

  auto gone = Make(CdOn, "o");
  // The flag stays set and only the path moves to a file that was not written, so the answer must
  // come from the disk as well as the flag.
  gone->ogg.SetPath(files.File("nothing.ogg").c_str());
  EXPECT_FALSE(gone->HasOggFile());  // present, but the file has gone
}

TEST_F(TrackItemTest, StatusTextIconAndPercent) {
  struct Row {
    int mode;
    Kind kind;
    const char* present;
    bool busy;
    int percent;
    int playState;
    const char* text;
    int icon;
    int progress;
  };
  // Mode 1 splits the bar: 40 % extracted shows 20, a finished WAV 50, and 40 % encoded 50 + 40 /
  // 2 = 70. Mode 5 runs one count for both steps: 50 is "100 % extracted", 51 is (51 - 50) * 2 =
  // "2 % encoded". Mode 6 halves its count, 41 / 2 = 20, and adds 50 to the bar once a WAV is
  // present.
  const Row rows[] = {
      {0, CdOn, "", 0, 0, 0, "-", 0, 0},
      {0, CdOn, "", 1, 40, 0, "40 % extracted", 1, 40},
      {0, CdOn, "", 1, 40, 2, "40 % extracted", 1, 40},  // busy before the player
      {0, CdOn, "w", 0, 0, 0, "Extracted", 2, 100},
      {0, CdOn, "m", 0, 0, 0, "Encoded", 4, 0},
      {0, CdOff, "", 0, 0, 0, "-", 6, 0},
      {0, SegOn, "", 0, 0, 0, "-", 7, 0},
      {0, SegOff, "", 0, 0, 0, "-", 8, 0},
      {0, DataOn, "", 0, 0, 0, "-", 11, 0},
      {0, DataOff, "", 0, 0, 0, "-", 12, 0},
      {1, CdOn, "", 0, 0, 0, "-", 0, 0},
      {1, CdOn, "", 1, 40, 0, "40 % extracted", 1, 20},
      {1, CdOn, "w", 0, 0, 0, "Extracted", 2, 50},
      {1, CdOn, "w", 1, 40, 0, "40 % encoded", 3, 70},
      {1, CdOn, "wm", 0, 0, 0, "Encoded", 4, 100},
      {1, CdOn, "m", 0, 0, 0, "Encoded", 4, 100},
      {1, CdOn, "", 0, 0, 1, "-", 0, 0},  // the CD player's state shows the mode's result
      {2, Bare, "w", 0, 0, 0, "-", 2, 0},
      {2, Bare, "w", 1, 30, 0, "30 % encoded", 3, 30},
      {2, Bare, "wm", 0, 0, 0, "Encoded", 4, 100},
      {2, Bare, "wm", 0, 0, 2, "WAV Playing", 4, 100},
      {2, Bare, "wm", 0, 0, 3, "MP3 Playing", 4, 100},
      {2, Bare, "wm", 0, 0, 4, "OGG Playing", 4, 100},
      {2, Bare, "wm", 0, 0, 5, "WMA Playing", 4, 100},
      {2, Bare, "wm", 0, 0, 6, "Paused", 4, 100},
      {3, Bare, "w", 0, 0, 0, "-", 2, 0},
      {3, Bare, "w", 1, 30, 0, "30 % encoded", 3, 30},
      {3, Bare, "wo", 0, 0, 0, "Encoded", 9, 100},
      {4, Bare, "o", 0, 0, 0, "-", 9, 0},
      {4, Bare, "o", 1, 30, 0, "30 % decoded", 10, 30},
      {4, Bare, "ow", 0, 0, 0, "Decoded", 2, 100},
      {5, CdOn, "", 0, 0, 0, "-", 0, 0},
      {5, CdOn, "", 1, 0, 0, "0 % extracted", 1, 0},
      {5, CdOn, "", 1, 50, 0, "100 % extracted", 1, 50},
      {5, CdOn, "", 1, 51, 0, "2 % encoded", 1, 51},
      {5, CdOn, "", 1, 100, 0, "100 % encoded", 1, 100},
      {5, CdOn, "o", 0, 0, 0, "Encoded", 9, 100},
      {5, CdOff, "", 0, 0, 0, "-", 6, 0},
      {5, DataOn, "", 0, 0, 0, "-", 11, 0},
      {6, CdOn, "", 0, 0, 0, "-", 0, 0},
      {6, CdOn, "", 1, 41, 0, "20 % extracted", 1, 20},
      {6, CdOn, "w", 1, 41, 0, "20 % encoded", 1, 70},
      {6, CdOn, "w", 0, 0, 0, "-", 0, 0},
      {6, CdOn, "a", 0, 0, 0, "Encoded", 13, 100},
      {6, SegOff, "", 0, 0, 0, "-", 8, 0},
      {7, Bare, "a", 0, 0, 0, "-", 13, 0},
      {7, Bare, "a", 1, 30, 0, "30 % decoded", 14, 30},
      {7, Bare, "aw", 0, 0, 0, "Decoded", 2, 100},
      {8, Bare, "w", 0, 0, 0, "-", 2, 0},
      {8, Bare, "w", 1, 30, 0, "30 % encoded", 3, 30},
      {8, Bare, "wa", 0, 0, 0, "Encoded", 13, 100},
      {9, Bare, "m", 0, 0, 0, "-", 4, 0},
      {9, Bare, "m", 1, 30, 0, "30 % decoded", 5, 30},
      {9, Bare, "mw", 0, 0, 0, "Decoded", 2, 100},
      {10, CdOn, "wmoa", 0, 0, 0, "-", 0, 0},
      {10, CdOn, "wmoa", 1, 30, 0, "-", 0, 0},
      {10, CdOn, "", 0, 0, 3, "MP3 Playing", 0, 0},
  };
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    auto item = Make(r.kind, r.present);
    item->busy = r.busy;
    // The field holds a single byte, so the rows keep percent within 0 to 100.
    item->percent = static_cast<uint8_t>(r.percent);
    // States 2 to 5 name the file type being played and 6 is a pause; they change the text but
    // leave icon and bar to the mode's result. State 1 leaves the text alone too.
    item->playState = r.playState;
    const std::string where = "mode " + std::to_string(r.mode) + " kind " +
                              std::to_string(r.kind) + " present '" + r.present + "' busy " +
                              std::to_string(r.busy) + " percent " + std::to_string(r.percent);
    EXPECT_EQ(item->GetStatusText(), r.text) << where;
    EXPECT_EQ(item->GetStatusIcon(), r.icon) << where;
    EXPECT_EQ(item->GetProgressPercent(), r.progress) << where;
  }
}

TEST_F(TrackItemTest, OverwriteQuestion) {
  // The path in the question is the argument; the item itself has no file here. The text is
  // compared whole, line breaks included.
  auto item = Make(Bare);
  EXPECT_EQ(item->FormatOverwriteQuestion("/out/a.mp3"),
            "\nThe following audio file is already exist:\n\n/out/a.mp3\n\nWould you like "
            "overwrite?");
}

TEST_F(TrackItemTest, ClearStatus) {
  // Busy: nothing changes.
  theSettings.SetMode(ModeWavToMp3);
  auto busy = Make(Bare, "wm");
  busy->busy = true;
  // Outside mode 1 a known mode answers 1, whether or not anything was cleared and whatever the
  // argument. Mode 1 and unknown modes answer 3 for true and 2 for false.
  EXPECT_EQ(busy->ClearStatus(true), 1);
  EXPECT_TRUE(busy->mp3.present);

  // Mode 2 clears the MP3 result, never the WAV source.
  auto item = Make(Bare, "wm");
  EXPECT_EQ(item->ClearStatus(false), 1);
  EXPECT_FALSE(item->mp3.present);
  EXPECT_TRUE(item->wav.present);
  EXPECT_EQ(item->ClearStatus(false), 1);  // nothing left to clear

  // Mode 1 clears both, and tells whether it was the command for all items.
  theSettings.SetMode(ModeCdToMp3);
  auto cd = Make(CdOn, "wm");
  EXPECT_EQ(cd->ClearStatus(true), 3);
  EXPECT_FALSE(cd->wav.present);
  EXPECT_FALSE(cd->mp3.present);
  // Only results go; the disc track stays, so the item can be extracted again.
  EXPECT_TRUE(cd->cd.present);
  auto cd2 = Make(CdOn, "w");
  EXPECT_EQ(cd2->ClearStatus(false), 2);
  EXPECT_FALSE(cd2->wav.present);
  // The cleared WAV got the mode's format again.
  EXPECT_EQ(cd2->wav.header.sampleRate, 44100u);
  EXPECT_EQ(cd2->wav.header.channels, 2);

  // Each mode clears its own target only.
  const std::pair<int, char> targets[] = {{0, 'w'}, {3, 'o'}, {4, 'w'}, {5, 'o'},
                                          {6, 'a'}, {7, 'w'}, {8, 'a'}, {9, 'w'}};
  // Modes 1 and 2 are left out because they are tested above.
  for (const auto& [mode, target] : targets) {
    theSettings.SetMode(mode);
    // All four parts start as present, so clearing a wrong one shows as clearly as missing the
    // right one.
    auto i = Make(Bare, "wmoa");
    EXPECT_EQ(i->ClearStatus(true), 1) << mode;
    for (char c : std::string("wmoa"))
      EXPECT_EQ(static_cast<bool>(Part(*i, c).present), c != target) << mode << " " << c;
  }

  // An unknown mode changes nothing.
  theSettings.SetMode(12);
  auto other = Make(Bare, "wmoa");
  // The answer still depends on the argument, as in mode 1, although no part is touched.
  EXPECT_EQ(other->ClearStatus(true), 3);
  EXPECT_EQ(other->ClearStatus(false), 2);
  for (char c : std::string("wmoa")) EXPECT_TRUE(Part(*other, c).present) << c;
}

TEST_F(TrackItemTest, PlayTime) {
  struct Row {
    int value;
    bool inSeconds;
    int seconds;
    const char* text;
  };
  // Values not in seconds are CD frames, 75 to the second: 125 * 75 + 7 gives 125 seconds and 7
  // frames, "2:05.07". That form has no hours, so 3725 seconds read "62:05.00". Zero is raised to
  // one second or one frame, so seconds is at least 1.
  const Row rows[] = {
      {0, true, 1, "00:01"},        {125, true, 125, "02:05"},
      {3725, true, 3725, "01:02:05"}, {3600, true, 3600, "01:00:00"},
      {125 * 75 + 7, false, 125, "2:05.07"}, {0, false, 1, "0:00.01"},
      {30, false, 1, "0:00.30"},    // shorter than a second still counts one
      {75 * 3725, false, 3725, "62:05.00"},
  };
  auto item = Make(Bare);
  for (const Row& r : rows) {
    item->SetPlayTime(r.value, r.inSeconds);
    EXPECT_EQ(item->seconds, r.seconds) << r.value;
    EXPECT_EQ(item->playTimeText, r.text) << r.value;
  }
}

TEST_F(TrackItemTest, ApplyAlbumTagsCopiesTheAlbumFieldsOnlyWhileWorkIsLeft) {
  CAlbumTagDefaults d = theSettings.GetAlbumTags();
  d.artist = "Artist";
  d.album = "Album";
  d.year = "1999";
  d.genre = 14;
  d.comment = "Comment";
  d.url = "http://x";
  d.composer = "Composer";
  d.origArtist = "Orig";
  d.copyright = "(c)";
  d.encodedBy = "Enc";
  d.tagSwitches[ModeWavToMp3][TagId3v1][0] = 1;
  d.tagSwitches[ModeWavToMp3][TagId3v2][0] = 0;
  theSettings.SetAlbumTags(d);
  theSettings.SetMode(ModeWavToMp3);

  auto item = Make(File);
  // The item took 0 from the mode's defaults when it was built. Setting 1 by hand makes the check
  // below prove that ApplyAlbumTags() writes the switch.
  item->tags.writeId3v2 = 1;
  item->ApplyAlbumTags();
  EXPECT_EQ(item->tags.artist, "Artist");
  EXPECT_EQ(item->tags.album, "Album");
  EXPECT_EQ(item->tags.year, "1999");
  EXPECT_EQ(item->tags.genre, 14);
  EXPECT_EQ(item->tags.comment, "Comment");
  EXPECT_EQ(item->tags.url, "http://x");
  EXPECT_EQ(item->tags.writeId3v1, 1);
  EXPECT_EQ(item->tags.writeId3v2, 0);
  // These four have values in the album defaults but are not carried over to the item.
  EXPECT_EQ(item->tags.composer, "");
  EXPECT_EQ(item->tags.origArtist, "");
  EXPECT_EQ(item->tags.copyright, "");
  EXPECT_EQ(item->tags.encodedBy, "");

  // Source and MP3 are both there, so no work is left and the tags must stay untouched.
  auto done = Make(File, "m");
  done->ApplyAlbumTags();
  EXPECT_EQ(done->tags.artist, "");
}

TEST_F(TrackItemTest, WavFormatOfTheModeNeverARawIndex) {
  struct Row {
    int mode;
    int storedIndex;
    uint32_t rate;
    uint16_t channels;
  };
  // Indexes 0 to 3 hold in the listed modes, 4 and 5 (48 kHz mono and stereo) only in WMA to WAV.
  // An index the mode does not allow, or one past the list such as 9, becomes 44100 Hz stereo.
  const Row rows[] = {
      {ModeCdToWav, 0, 22050, 1},  {ModeCdToWav, 3, 44100, 2},
      {ModeCdToWav, 5, 44100, 2},  // 48 kHz belongs to WMA to WAV only
      {ModeCdToMp3, 4, 44100, 2},  {ModeWmaToWav, 5, 48000, 2},
      {ModeWmaToWav, 4, 48000, 1}, {ModeOggToWav, 2, 44100, 1},
      {ModeCdToWav, 9, 44100, 2},
  };
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    theSettings.SetWavFormatIndex(r.storedIndex);
    auto item = Make(Bare);
    // Has to come before ApplyWavSettings(), which works out the size from the play time: 10 s at
    // 22050 Hz mono with 2 bytes a sample is 441000 bytes.
    item->SetPlayTime(10, true);
    item->ApplyWavSettings();
    EXPECT_EQ(item->wav.header.formatTag, 1) << r.mode << "/" << r.storedIndex;
    EXPECT_EQ(item->wav.header.bitsPerSample, 16);
    EXPECT_EQ(item->wav.header.sampleRate, r.rate) << r.mode << "/" << r.storedIndex;
    EXPECT_EQ(item->wav.header.channels, r.channels) << r.mode << "/" << r.storedIndex;
    EXPECT_EQ(item->wav.size, 10ull * r.rate * r.channels * 2) << r.mode << "/" << r.storedIndex;
  }

  // A present or busy WAV keeps its header.
  theSettings.SetMode(ModeWavToMp3);
  auto present = Make(Bare, "w");
  // No row above uses 8000 Hz, so a header that was overwritten would show.
  FillWavHeader(present->wav.header, 0, true, 8000);
  present->ApplyWavSettings();
  EXPECT_EQ(present->wav.header.sampleRate, 8000u);
  auto busy = Make(Bare);
  busy->busy = true;
  busy->ApplyWavSettings();
  EXPECT_EQ(busy->wav.header.sampleRate, 0u);
}

TEST_F(TrackItemTest, WavEstimateOfLongTracksDoesNotOverflow) {
  theSettings.SetMode(ModeWmaToWav);
  theSettings.SetWavFormatIndex(5);
  auto item = Make(Bare, "a");
  item->SetPlayTime(7 * 3600, true);
  item->EstimateWavSize();
  // 25200 s * 192000 bytes a second is 4838400000, above the 32-bit limit of 4294967295. The
  // product has to be formed in 64 bits, not just stored in them.
  EXPECT_EQ(item->wav.size, 7ull * 3600 * 48000 * 2 * 2);  // beyond 32 bits

  // A present WAV has its real size.
  auto real = Make(Bare, "w");
  real->EstimateWavSize();
  EXPECT_EQ(real->wav.size, 100u);
}

TEST_F(TrackItemTest, Mp3Estimate) {
  theSettings.SetMode(ModeWavToMp3);
  struct Row {
    uint32_t wavRate;
    uint16_t wavChannels;
    int vbr, bitrate, vbrMin, vbrMax, channelMode;
    uint64_t expected;
  };
  const uint64_t w = 734003200;  // 700 MB: W x rate x kbps needs 64 bits
  // The base is WAV size * kbps / 1410, rounded down. A mono WAV or one at 22050 Hz doubles it,
  // since the same bytes play twice as long; a mono MP3 (channel mode 0) halves it. With VBR the
  // rate is (128 + 192) / 2 = 160.
  const Row rows[] = {
      {44100, 2, 0, 128, 0, 0, 1, 66632914},
      {44100, 2, 0, 128, 0, 0, 0, w * 128 / 1410 / 2},  // mono MP3
      {44100, 1, 0, 128, 0, 0, 1, w * 128 * 2 / 1410},  // mono WAV
      {44100, 2, 1, 0, 128, 192, 2, w * 160 / 1410},     // VBR: the mean of min and max
      {22050, 2, 0, 128, 0, 0, 1, w * 128 * 2 / 1410},
      {0, 2, 0, 128, 0, 0, 1, 0},  // no rate: 0, not a division fault
      {44100, 0, 0, 128, 0, 0, 1, 0},
  };
  for (const Row& r : rows) {
    auto item = Make(File);
    // Replaces the 100 bytes of the real file, so that the product goes beyond 32 bits.
    item->wav.size = w;
    item->wav.header.sampleRate = r.wavRate;
    item->wav.header.channels = r.wavChannels;
    item->mp3.settings.SampleRate = 44100;
    item->mp3.settings.VBR = r.vbr;
    item->mp3.settings.Bitrate = r.bitrate;
    item->mp3.settings.VBRMinBitrate = r.vbrMin;
    item->mp3.settings.VBRMaxBitrate = r.vbrMax;
    item->mp3.settings.ChannelMode = r.channelMode;
    // A leftover value, so the rows that expect 0 prove that 0 was written.
    item->mp3.size = 12345;
    item->EstimateMp3Size();
    EXPECT_EQ(item->mp3.size, r.expected) << r.wavRate << " " << r.wavChannels << " " << r.vbr;
  }

  // Busy, or no work left: the size stays; a present MP3 has its real size.
  auto busy = Make(File);
  busy->mp3.size = 5;
  busy->busy = true;
  busy->EstimateMp3Size();
  EXPECT_EQ(busy->mp3.size, 5u);
  auto gone = Make(FileGone);
  gone->mp3.size = 5;
  // The header is made valid so that the missing source file, not a zero rate, is what keeps the
  // size at 5.
  gone->wav.header.sampleRate = 44100;
  gone->wav.header.channels = 2;
  gone->EstimateMp3Size();
  EXPECT_EQ(gone->mp3.size, 5u);
  auto present = Make(File, "m");
  present->EstimateMp3Size();
  EXPECT_EQ(present->mp3.size, 100u);
}

TEST_F(TrackItemTest, ApplyEncoderSettingsEstimateAndName) {
  theSettings.SetMode(ModeWavToOgg);
  OggEncoderSettings ogg;
  ogg.bitrateMode = 1;
  ogg.nominalBitrate = 160;
  theSettings.SetOgg(ogg);
  auto item = Make(File);
  item->wav.size = 1000003;
  item->ApplyOggSettings();
  EXPECT_EQ(item->ogg.settings, ogg);
  EXPECT_EQ(item->ogg.size, 113414u);
  // Applying the settings also builds the output name: track 0 is padded to two digits and the
  // title comes from the source file name.
  EXPECT_EQ(item->GetOggPath(), (out.Folder() + "00 - src.ogg").c_str());

  theSettings.SetMode(ModeWavToMp3);
  Mp3EncoderSettings mp3;
  mp3.Bitrate = 320;
  theSettings.SetMp3(mp3);
  auto m = Make(File);
  FillWavHeader(m->wav.header, 0, false, 44100);
  // Chosen to divide evenly: 1410000 * 320 / 1410 = 320000.
  m->wav.size = 1410000;
  m->ApplyMp3Settings();
  EXPECT_EQ(m->mp3.settings, mp3);
  EXPECT_EQ(m->mp3.size, 320000u);
  auto done = Make(File, "m");  // nothing left to do: settings stay
  done->ApplyMp3Settings();
  EXPECT_EQ(done->mp3.settings.Bitrate, 0);
}

TEST_F(TrackItemTest, ApplyWmaSettingsCopiesTheCodecRecord) {
  auto app = std::make_unique<testsupport::FakeApplication>();
  // The codec record belongs to the application object, so the reference is valid only until
  // app.reset() below.
  WmaEncoderSettings& codec = app->wmaCodec.emplace();
  codec.bitrate = 96;
  codec.channels = 2;
  codec.sampleRate = 44100;
  codec.texts[WmaTextTitle] = "from codec";
  theSettings.SetMode(ModeWavToWma);
  auto item = Make(File);
  item->wav.size = 900;
  item->ApplyWmaSettings();
  EXPECT_EQ(item->wma.settings.bitrate, 96);
  EXPECT_EQ(item->wma.settings.texts[WmaTextTitle], "from codec");
  // The WMA part is not present, so this is an estimate: 900 bytes of WAV give 100.
  EXPECT_EQ(item->wma.size, 100u);
  EXPECT_EQ(item->wma.fileName, "00 - src.wma");
  app.reset();

  // Without a codec the record stays as it was.
  auto alone = Make(File);
  alone->ApplyWmaSettings();
  EXPECT_EQ(alone->wma.settings.bitrate, 0);
}

TEST_F(TrackItemTest, PathsStayWhileBusy) {
  theSettings.SetMode(ModeWavToMp3);
  auto item = Make(File);
  item->tags.title = "First";
  item->tags.track = 1;
  item->UpdateOutputNames();
  EXPECT_EQ(item->mp3.fileName, "01 - First.mp3");
  item->busy = true;
  item->tags.title = "Second";
  // The new title must wait while the item is busy, so the path in use does not change under the
  // conversion. The next refresh after that picks it up.
  item->RefreshOutputNames();
  EXPECT_EQ(item->mp3.fileName, "01 - First.mp3");
  item->busy = false;
  item->RefreshOutputNames();
  EXPECT_EQ(item->mp3.fileName, "01 - Second.mp3");
}

TEST_F(TrackItemTest, OutputNamesByMode) {
  Mp3EncoderSettings mp3;
  mp3.Bitrate = 192;
  theSettings.SetMp3(mp3);
  theSettings.SetFileMask("<number> <bitrate>");
  struct Row {
    int mode;
    const char* wav;
    const char* mp3;
    const char* ogg;
    const char* wma;
  };
  // Mode 1 names the WAV and the MP3 alike, both with the MP3 bitrate. Plain WAV modes have no
  // bitrate, and the space before it goes too, which leaves "03.wav". WMA shows 0 because no codec
  // has filled the record.
  const Row rows[] = {
      {0, "03.wav", "", "", ""},           {1, "03 192.wav", "03 192.mp3", "", ""},
      {2, "", "03 192.mp3", "", ""},       {3, "", "", "03 ABR.ogg", ""},
      {4, "03.wav", "", "", ""},           {5, "", "", "03 ABR.ogg", ""},
      {6, "", "", "", "03 0.wma"},         {7, "03.wav", "", "", ""},
      {8, "", "", "", "03 0.wma"},         {9, "03.wav", "", "", ""},
      {10, "", "", "", ""},
  };
  for (const Row& r : rows) {
    theSettings.SetMode(r.mode);
    auto item = Make(Bare);
    item->tags.track = 3;
    // Make() does not apply encoder settings, so the 192 kbps record is copied into the item by
    // hand.
    item->mp3.settings = theSettings.GetMp3();
    // Emptied first, so a name found afterwards was written by UpdateOutputNames().
    for (char c : std::string("wmoa")) Part(*item, c).fileName.Empty();
    item->UpdateOutputNames();
    EXPECT_EQ(item->wav.fileName, r.wav) << r.mode;
    EXPECT_EQ(item->mp3.fileName, r.mp3) << r.mode;
    EXPECT_EQ(item->ogg.fileName, r.ogg) << r.mode;
    EXPECT_EQ(item->wma.fileName, r.wma) << r.mode;
    if (*r.wav) {
      EXPECT_EQ(item->wav.folder, out.Folder().c_str()) << r.mode;
    }
  }
}

// The worker writes the progress bytes and present flags while the main thread's timer reads the
// row (run under ThreadSanitizer this shows any field that is not safe to share).
TEST_F(TrackItemTest, WorkerWritesWhileTheTimerReads) {
  theSettings.SetMode(ModeCdToMp3);
  auto item = Make(CdOn);
  // Both threads use this flag, so it is atomic too; a plain bool would itself be a data race.
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int run = 0; run < 200; ++run) {
      item->busy = true;
      // Together with the WAV flag this reaches both halves of the mode 1 bar. Even 100 with a WAV
      // gives 50 + 50, so no mix of old and new values may leave 0 to 100.
      for (int p = 0; p <= 100; p += 10) item->percent = static_cast<uint8_t>(p);
      item->wav.present = run % 2 == 0;
      item->mp3.size = static_cast<uint64_t>(run);
      item->busy = false;
      item->checked = run % 3 != 0;
    }
    done = true;
  });
  // The test comes at the end, so the row is read at least once even if the worker finishes first.
  do {
    const int percent = item->GetProgressPercent();
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_FALSE(item->GetStatusText().IsEmpty());
    // The results of these calls are dropped: they are here to read the shared fields while the
    // worker writes them.
    item->IsQueuedForPass(true);
    item->GetStatusIcon();
    (void)static_cast<uint64_t>(item->mp3.size);
  } while (!done);
  // The worker holds references to item and done, so it has to end before they go out of scope;
  // destroying a thread that is still joinable would also end the program.
  worker.join();
}

}  // namespace

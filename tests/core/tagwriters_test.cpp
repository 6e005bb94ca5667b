// Tag writers: the ID3v1 block read back byte by byte, ID3v2 frames read back with id3lib (and
// their bytes in the file), Vorbis comments read back from a real comment record, and the genre
// operations of the tag record.
#include <gtest/gtest.h>

#include <id3/tag.h>
#include <vorbis/codec.h>
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "core/AppSettings.h"
#include "core/TagWriters.h"
#include "core/TrackItem.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Stand-in MP3 data: frame-sync bytes followed by a recognisable pattern.
std::string AudioBytes() {
  std::string data = "\xFF\xFB\x90\x64";
  for (int i = 0; i < 2000; ++i) data += static_cast<char>('A' + i % 26);
  return data;
}

class TagWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    theSettings.Load();
    theSettings.SetMode(2);  // WAV to MP3
    item = std::make_unique<CTrackItem>("");
    item->mp3.SetPath(dir.File("track.mp3").c_str());
    item->tags.writeId3v1 = 1;
    item->tags.writeId3v2 = 1;
    item->tags.writeVorbis = 1;
  }
  void TearDown() override {
    Profile::DeleteValue("Settings", "OGGDateFormat");
    Profile::DeleteValue("Settings", "WebSite");
  }

  // Writes the audio, then the ID3v1 block through the writer; returns the file's bytes.
  std::string WriteV1(bool* result = nullptr) {
    FILE* f = std::fopen(item->GetMp3Path().GetText(), "wb");
    const std::string audio = AudioBytes();
    std::fwrite(audio.data(), 1, audio.size(), f);
    const bool ok = item->WriteId3v1Tag(f);
    std::fclose(f);
    if (result) *result = ok;
    return ReadFile(item->GetMp3Path().GetText());
  }

  TempDir dir;
  std::unique_ptr<CTrackItem> item;
};

// The ID3v1 block's fields as raw bytes (Latin-1), padded with zeros.
std::string Field(const std::string& bytes, size_t width) {
  std::string f = bytes.substr(0, width);
  f.resize(width, '\0');
  return f;
}

// ---- ID3v1 ----

TEST_F(TagWriterTest, Id3v1BlockBytes) {
  const std::string a40(40, 'a');
  const struct Case {
    const char* name;
    CStr title, artist, album, year, comment;
    int track, genre;
    std::string title1, artist1, album1, year1, comment1;  // expected Latin-1 bytes
    uint8_t trackByte, genreByte;
  } cases[] = {
      {"cut to 30", a40.c_str(), "Artist", "Album", "1999", "c", 3, 14,
       std::string(30, 'a'), "Artist", "Album", "1999", "c", 3, 0},
      // 29 ASCII characters and an e-acute: the UTF-8 text is 31 bytes, Latin-1 30.
      {"utf-8 boundary", (std::string(29, 'x') + "\xC3\xA9yz").c_str(), "Caf\xC3\xA9", "", "", "",
       1, 31, std::string(29, 'x') + "\xE9", "Caf\xE9", "", "", "", 1, 254},
      {"not latin-1", "\xE6\x97\xA5\xE6\x9C\xAC", "\xD0\x94\xD0\xB0 x", "\xE2\x82\xAC", "", "", 0,
       77, "??", "?? x", "?", "", "", 0, 255},
      {"no genre, year cut, track low byte", "T", "", "", "1999-12-31", "", 300, -1, "T", "", "",
       "1999", "", 44, 255},
      {"29-char comment without track", "", "", "", "", std::string(29, 'c').c_str(), 0, 14, "",
       "", "", "", std::string(29, 'c'), 0, 0},
      // With a track number byte 125 stays zero, else readers lose the number.
      {"29-char comment with track", "", "", "", "", std::string(29, 'c').c_str(), 9, 0, "", "",
       "", "", std::string(28, 'c'), 9, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item->tags.title = c.title;
    item->tags.artist = c.artist;
    item->tags.album = c.album;
    item->tags.year = c.year;
    item->tags.comment = c.comment;
    item->tags.track = c.track;
    item->tags.genre = c.genre;
    bool ok = false;
    const std::string file = WriteV1(&ok);
    EXPECT_TRUE(ok);
    const std::string audio = AudioBytes();
    ASSERT_EQ(file.size(), audio.size() + 128);
    EXPECT_EQ(file.substr(0, audio.size()), audio);
    const std::string expected = "TAG" + Field(c.title1, 30) + Field(c.artist1, 30) +
                                 Field(c.album1, 30) + Field(c.year1, 4) + Field(c.comment1, 29) +
                                 static_cast<char>(c.trackByte) + static_cast<char>(c.genreByte);
    ASSERT_EQ(expected.size(), 128u);
    EXPECT_EQ(file.substr(audio.size()), expected);
  }
}

// A reader finds the track number next to the longest comment.
TEST_F(TagWriterTest, Id3v1TrackNumberReadBack) {
  item->tags.title = "Song";
  item->tags.comment = std::string(29, 'c').c_str();
  item->tags.track = 9;
  WriteV1();
  ID3_Tag tag;
  tag.Link(item->GetMp3Path().GetText(), ID3TT_ID3V1);
  const ID3_Frame* track = tag.Find(ID3FID_TRACKNUM);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(Id3v2FieldText(track->GetField(ID3FN_TEXT)), "9");
  const ID3_Frame* comment = tag.Find(ID3FID_COMMENT);
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(Id3v2FieldText(comment->GetField(ID3FN_TEXT)), std::string(28, 'c'));
}

TEST_F(TagWriterTest, Id3v1SwitchOffWritesNothing) {
  item->tags.writeId3v1 = 0;
  item->tags.title = "Title";
  bool ok = false;
  EXPECT_EQ(WriteV1(&ok), AudioBytes());
  EXPECT_TRUE(ok);
}

TEST_F(TagWriterTest, Id3v1FailedWriteFails) {
  item->tags.title = "Title";
  WriteFile(item->GetMp3Path().GetText(), AudioBytes());
  FILE* readOnly = std::fopen(item->GetMp3Path().GetText(), "rb");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(item->WriteId3v1Tag(readOnly));
  std::fclose(readOnly);
  EXPECT_FALSE(item->WriteId3v1Tag(nullptr));
  EXPECT_EQ(ReadFile(item->GetMp3Path().GetText()), AudioBytes());
}

// ---- ID3v2 ----

// The frame's text as id3lib reads it back; "<none>" when the file has no such frame.
std::string FrameText(const std::string& path, ID3_FrameID id, ID3_FieldID field = ID3FN_TEXT) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V2);
  const ID3_Frame* frame = tag.Find(id);
  if (!frame) return "<none>";
  return Id3v2FieldText(frame->GetField(field));
}

size_t FrameCount(const std::string& path, ID3_FrameID id) {
  ID3_Tag tag;
  tag.Link(path.c_str(), ID3TT_ID3V2);
  // Counted by taking them out of the tag in memory; the file stays as it is.
  size_t n = 0;
  while (ID3_Frame* frame = tag.Find(id)) {
    delete tag.RemoveFrame(frame);
    ++n;
  }
  return n;
}

TEST_F(TagWriterTest, Id3v2FramesReadBack) {
  const std::string path = item->GetMp3Path().GetText();
  WriteFile(path, AudioBytes());
  CTrackTags& t = item->tags;
  t.album = "Blue";
  t.artist = "Caf\xC3\xA9 Noir";                   // Latin-1 text
  t.title = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\x9C";  // needs UTF-16
  t.comment = "A comment";
  t.year = "1999";
  t.genre = 14;  // Blues, ID3 number 0
  t.track = 0;
  t.url = "https://example.org/a";
  t.origArtist = "Orig";
  t.copyright = "(c) 1999";
  t.composer = "\xF0\x9F\x8E\xB5 Composer";  // outside the BMP: a surrogate pair
  t.encodedBy = "Enc";
  ASSERT_TRUE(item->WriteId3v2Tag());

  EXPECT_EQ(FrameText(path, ID3FID_ALBUM), "Blue");
  EXPECT_EQ(FrameText(path, ID3FID_LEADARTIST), "Caf\xC3\xA9 Noir");
  EXPECT_EQ(FrameText(path, ID3FID_TITLE), "\xE6\x97\xA5\xE6\x9C\xAC \xC3\x9C");
  EXPECT_EQ(FrameText(path, ID3FID_COMMENT), "A comment");
  EXPECT_EQ(FrameText(path, ID3FID_YEAR), "1999");
  EXPECT_EQ(FrameText(path, ID3FID_CONTENTTYPE), "(0)");
  EXPECT_EQ(FrameText(path, ID3FID_TRACKNUM), "0");
  EXPECT_EQ(FrameText(path, ID3FID_WWWUSER, ID3FN_URL), "https://example.org/a");
  EXPECT_EQ(FrameText(path, ID3FID_ORIGARTIST), "Orig");
  EXPECT_EQ(FrameText(path, ID3FID_COPYRIGHT), "(c) 1999");
  EXPECT_EQ(FrameText(path, ID3FID_COMPOSER), "\xF0\x9F\x8E\xB5 Composer");
  EXPECT_EQ(FrameText(path, ID3FID_ENCODEDBY), "Enc");

  // The audio follows the tag unchanged.
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.compare(0, 3, "ID3"), 0);
  EXPECT_EQ(file.substr(file.size() - AudioBytes().size()), AudioBytes());
}

// What other readers see: the frame's own bytes in the file.
TEST_F(TagWriterTest, Id3v2TextEncodingsInTheFile) {
  const std::string path = item->GetMp3Path().GetText();
  WriteFile(path, AudioBytes());
  item->tags.title = "\xC3\x9C\xE6\x97\xA5";  // U+00DC U+65E5
  item->tags.artist = "Caf\xC3\xA9";
  item->tags.comment = "\xE6\x97\xA5";  // U+65E5
  ASSERT_TRUE(item->WriteId3v2Tag());
  const std::string file = ReadFile(path);

  const size_t tit2 = file.find("TIT2");
  ASSERT_NE(tit2, std::string::npos);
  // Header of 10 bytes, then encoding 1 (UTF-16), the byte-order mark and little-endian units.
  EXPECT_EQ(file.substr(tit2 + 10, 7), std::string("\x01\xFF\xFE\xDC\x00\xE5\x65", 7));

  const size_t tpe1 = file.find("TPE1");
  ASSERT_NE(tpe1, std::string::npos);
  EXPECT_EQ(file.substr(tpe1 + 10, 5), std::string("\x00" "Caf\xE9", 5));

  // Encoding, language, the empty description with its mark, then the text with its own.
  const size_t comm = file.find("COMM");
  ASSERT_NE(comm, std::string::npos);
  EXPECT_EQ(file.substr(comm + 4, 4), std::string("\0\0\0\x0C", 4));  // frame size
  EXPECT_EQ(file.substr(comm + 10, 12),
            std::string("\x01" "eng" "\xFF\xFE\0\0" "\xFF\xFE\xE5\x65", 12));
}

// Ten silent MPEG-1 layer III frames (128 kbit/s, 44100 Hz): audio that FFmpeg accepts.
std::string SilentFrames() {
  std::string frame = "\xFF\xFB\x90\x64";
  frame.resize(417, '\0');
  std::string data;
  for (int i = 0; i < 10; ++i) data += frame;
  return data;
}

// The tags as FFmpeg's reader (and so most players) sees them: "<unreadable>" when it cannot
// open the file at all.
std::map<std::string, std::string> FfmpegTags(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), av_find_input_format("mp3"), nullptr) < 0)
    return {{"<unreadable>", ""}};
  std::map<std::string, std::string> tags;
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(context->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
    tags[e->key] = e->value;
  avformat_close_input(&context);
  return tags;
}

// Every comment, whatever its encoding, reaches both readers: with an empty description that
// carries its byte-order mark where the frame is UTF-16, and the language "eng".
TEST_F(TagWriterTest, Id3v2CommentsReachEveryReader) {
  const std::string path = item->GetMp3Path().GetText();
  for (const char* comment : {"Plain", "Caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                              "\xF0\x9F\x8E\xB5 note"}) {
    SCOPED_TRACE(comment);
    WriteFile(path, SilentFrames());
    item->tags.comment = comment;
    item->tags.title = "\xC3\x9C\xE6\x97\xA5";
    item->tags.url = "https://example.org/";
    ASSERT_TRUE(item->WriteId3v2Tag());

    const auto tags = FfmpegTags(path);
    EXPECT_EQ(tags.count("comment") ? tags.at("comment") : "<none>", comment);
    EXPECT_EQ(tags.count("title") ? tags.at("title") : "<none>", "\xC3\x9C\xE6\x97\xA5");

    ID3_Tag tag;
    tag.Link(path.c_str(), ID3TT_ID3V2);
    const ID3_Frame* frame = tag.Find(ID3FID_COMMENT);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Id3v2FieldText(frame->GetField(ID3FN_TEXT)), comment);
    EXPECT_EQ(Id3v2FieldText(frame->GetField(ID3FN_DESCRIPTION)), "");
    EXPECT_EQ(Id3v2FieldText(frame->GetField(ID3FN_LANGUAGE)), "eng");
    EXPECT_EQ(FrameText(path, ID3FID_WWWUSER, ID3FN_URL), "https://example.org/");

    // The audio follows the tag unchanged.
    const std::string file = ReadFile(path);
    EXPECT_EQ(file.substr(file.size() - SilentFrames().size()), SilentFrames());
  }
}

TEST_F(TagWriterTest, Id3v2GenreFrames) {
  const std::string path = item->GetMp3Path().GetText();
  const struct {
    int genre;
    const char* frame;
  } cases[] = {{-1, "<none>"}, {14, "(0)"}, {31, "(254)"}, {77, "(255)"}, {101, "(17)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.genre);
    WriteFile(path, AudioBytes());
    item->tags.genre = c.genre;
    ASSERT_TRUE(item->WriteId3v2Tag());
    EXPECT_EQ(FrameText(path, ID3FID_CONTENTTYPE), c.frame);
  }
}

TEST_F(TagWriterTest, Id3v2EmptyFieldsRemoveFramesOthersStay) {
  const std::string path = item->GetMp3Path().GetText();
  WriteFile(path, AudioBytes());
  {
    // A tag written earlier, with a frame the writer does not touch and a doubled TALB.
    ID3_Tag tag;
    tag.Link(path.c_str(), ID3TT_ID3V2);
    for (const char* text : {"Old album", "Older album"}) {
      auto* f = new ID3_Frame(ID3FID_ALBUM);
      f->GetField(ID3FN_TEXT)->Set(text);
      tag.AttachFrame(f);
    }
    auto* bpm = new ID3_Frame(ID3FID_BPM);
    bpm->GetField(ID3FN_TEXT)->Set("120");
    tag.AttachFrame(bpm);
    ASSERT_TRUE(tag.Update(ID3TT_ID3V2) & ID3TT_ID3V2);
  }
  ASSERT_EQ(FrameCount(path, ID3FID_ALBUM), 2u);

  item->tags.album = "";
  item->tags.title = "New";
  ASSERT_TRUE(item->WriteId3v2Tag());
  EXPECT_EQ(FrameCount(path, ID3FID_ALBUM), 0u);
  EXPECT_EQ(FrameCount(path, ID3FID_COMMENT), 0u);  // empty comment: no COMM
  EXPECT_EQ(FrameText(path, ID3FID_TITLE), "New");
  EXPECT_EQ(FrameText(path, ID3FID_BPM), "120");
  EXPECT_EQ(FrameText(path, ID3FID_TRACKNUM), "0");
}

// The MP3 converter's order: ID3v1 on the open stream, then ID3v2 into the closed file.
TEST_F(TagWriterTest, Id3v1SurvivesId3v2) {
  item->tags.title = "Song";
  item->tags.track = 4;
  item->tags.genre = 101;
  const std::string withV1 = WriteV1();
  ASSERT_TRUE(item->WriteId3v2Tag());
  const std::string file = ReadFile(item->GetMp3Path().GetText());
  ASSERT_GT(file.size(), withV1.size());
  EXPECT_EQ(file.substr(file.size() - withV1.size()), withV1);
  EXPECT_EQ(FrameText(item->GetMp3Path().GetText(), ID3FID_TITLE), "Song");
  EXPECT_EQ(FrameText(item->GetMp3Path().GetText(), ID3FID_TRACKNUM), "4");
}

TEST_F(TagWriterTest, Id3v2SwitchOffOrMissingFile) {
  const std::string path = item->GetMp3Path().GetText();
  item->tags.title = "Song";
  // No file: nothing is created and the failure is reported.
  EXPECT_FALSE(item->WriteId3v2Tag());
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteFile(path, AudioBytes());
  item->tags.writeId3v2 = 0;
  EXPECT_TRUE(item->WriteId3v2Tag());
  EXPECT_EQ(ReadFile(path), AudioBytes());
}

TEST(WriteId3v2TextFrame, ReplacesEveryFrameOfTheId) {
  ID3_Tag tag;
  for (int i = 0; i < 3; ++i) {
    auto* f = new ID3_Frame(ID3FID_TITLE);
    f->GetField(ID3FN_TEXT)->Set("old");
    tag.AttachFrame(f);
  }
  EXPECT_TRUE(WriteId3v2TextFrame(tag, ID3FID_TITLE, ID3FN_TEXT, "new"));
  EXPECT_EQ(tag.NumFrames(), 1u);
  EXPECT_EQ(Id3v2FieldText(tag.Find(ID3FID_TITLE)->GetField(ID3FN_TEXT)), "new");
  EXPECT_TRUE(WriteId3v2TextFrame(tag, ID3FID_TITLE, ID3FN_TEXT, ""));
  EXPECT_EQ(tag.NumFrames(), 0u);
  // A field the frame does not have.
  EXPECT_FALSE(WriteId3v2TextFrame(tag, ID3FID_TITLE, ID3FN_URL, "x"));
  EXPECT_EQ(tag.NumFrames(), 0u);
}

// ---- Vorbis comments ----

class VorbisComments {
public:
  VorbisComments() { vorbis_comment_init(&vc); }
  ~VorbisComments() { vorbis_comment_clear(&vc); }
  std::string Get(const char* name) {
    const char* v = vorbis_comment_query(&vc, name, 0);
    return v ? v : "<none>";
  }
  int Count(const char* name) { return vorbis_comment_query_count(&vc, name); }
  vorbis_comment vc;
};

TEST_F(TagWriterTest, VorbisCommentsReadBack) {
  CTrackTags& t = item->tags;
  t.title = "\xE6\x97\xA5\xE6\x9C\xAC";
  t.artist = "Artist";
  t.album = "Caf\xE9";  // not UTF-8: read as Latin-1
  t.genre = 14;
  t.comment = "";
  t.track = 0;
  t.composer = "Comp";
  t.origArtist = "Orig";
  t.copyright = "Copy";
  t.url = "https://example.org";
  t.encodedBy = "";
  VorbisComments c;
  item->AddVorbisComments(&c.vc);

  EXPECT_EQ(c.Get("TITLE"), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(c.Get("ARTIST"), "Artist");
  EXPECT_EQ(c.Get("ALBUM"), "Caf\xC3\xA9");
  EXPECT_EQ(c.Get("GENRE"), "Blues");
  EXPECT_EQ(c.Get("TRACKNUMBER"), "0");
  EXPECT_EQ(c.Get("COMPOSER"), "Comp");
  EXPECT_EQ(c.Get("ORIGARTIST"), "Orig");
  EXPECT_EQ(c.Get("COPYRIGHT"), "Copy");
  EXPECT_EQ(c.Get("URL"), "https://example.org");
  EXPECT_EQ(c.Get("ENCODER"), "Trackwright (https://www.quillware.example/trackwright)");
  EXPECT_TRUE(std::regex_match(c.Get("DATE"),
                               std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
  // Empty values are not added.
  EXPECT_EQ(c.Count("COMMENT"), 0);
  EXPECT_EQ(c.Count("ENCODEDBY"), 0);
  EXPECT_EQ(c.vc.comments, 11);
  // In this order.
  EXPECT_EQ(std::string(c.vc.user_comments[0]), "TITLE=\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(std::string(c.vc.user_comments[10]).rfind("ENCODER=", 0), 0u);
}

TEST_F(TagWriterTest, VorbisDateFormatAndWebSiteAreSettings) {
  Profile::WriteString("Settings", "OGGDateFormat", "%Y");
  Profile::WriteString("Settings", "WebSite", "https://quillware.example/");
  item->tags.genre = -1;
  VorbisComments c;
  item->AddVorbisComments(&c.vc);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(c.Get("DATE"), std::to_string(1900 + local.tm_year));
  EXPECT_EQ(c.Get("ENCODER"), "Trackwright (https://quillware.example/)");
  EXPECT_EQ(c.Count("GENRE"), 0);
}

TEST_F(TagWriterTest, VorbisSwitchOffAddsNothing) {
  item->tags.writeVorbis = 0;
  item->tags.title = "Title";
  VorbisComments c;
  item->AddVorbisComments(&c.vc);
  EXPECT_EQ(c.vc.comments, 0);
}

TEST(AddVorbisComment, SkipsEmptyValues) {
  VorbisComments c;
  EXPECT_FALSE(AddVorbisComment(&c.vc, "A", nullptr));
  EXPECT_FALSE(AddVorbisComment(&c.vc, "A", ""));
  EXPECT_FALSE(AddVorbisComment(nullptr, "A", "x"));
  EXPECT_TRUE(AddVorbisComment(&c.vc, "A", "x=y"));
  EXPECT_EQ(c.vc.comments, 1);
  EXPECT_EQ(c.Get("A"), "x=y");
}

// ---- genre operations ----

TEST(TrackTagsGenre, Operations) {
  const struct {
    int genre;
    bool valid;
    const char* name;
    const char* frame;
  } cases[] = {
      {-1, false, "", ""},           {0, true, "Acapella", "(123)"}, {14, true, "Blues", "(0)"},
      {31, true, "Data", "(254)"},   {77, true, "Not Set", "(255)"}, {127, true, "Vocal", "(28)"},
      {128, false, "", ""},
  };
  CTrackTags tags;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.genre);
    tags.genre = c.genre;
    EXPECT_EQ(tags.IsGenreValid(), c.valid);
    EXPECT_EQ(tags.GetGenreName(), c.name);
    EXPECT_EQ(tags.FormatGenreFrame(), c.frame);
  }
  tags.track = 0;
  EXPECT_EQ(tags.FormatTrackNumber(), "0");
  tags.track = 12;
  EXPECT_EQ(tags.FormatTrackNumber(), "12");
}

}  // namespace

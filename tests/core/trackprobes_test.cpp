// The input file probes against what the real libraries read from generated files: WAV through
// libsndfile, MP3 through libmpg123, id3lib and FFmpeg, OGG through libvorbisfile, WMA through FFmpeg.
#include <gtest/gtest.h>
#include <id3/tag.h>
#include <mpg123.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>
#include <string>
#include <vector>

#include "core/AppSettings.h"
#include "core/Genres.h"
#include "core/TrackItem.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

// Reloads the settings around each test, because the probes depend on the global mode and Item
// changes it. The message box is replaced, so a probe that reports an error does not wait for a
// user and the test can read the text.
class ProbeTest : public ::testing::Test {
protected:
  void SetUp() override { theSettings.Load(); }
  void TearDown() override { theSettings.Load(); }
  // Sets the mode before the item is made and probed, since the same file may be accepted in one
  // mode and refused in another. The mode stays set after the call, so the last call decides it.
  std::unique_ptr<CTrackItem> Item(int mode, const std::string& path) {
    theSettings.SetMode(mode);
    return std::make_unique<CTrackItem>(path.c_str());
  }
  TempDir dir;
  testsupport::ScriptedMessageBox boxes;
};

// ---- WAV ----

struct WavCase {
  // The subtype is the sample format constant of libsndfile, which is joined with the WAV
  // container type when the file is written.
  int rate, channels, subtype;
};

TEST_F(ProbeTest, WavFilesOfTheSixFormatsReadAsLibsndfileReadsThem) {
  const WavCase cases[] = {{22050, 1, SF_FORMAT_PCM_16}, {22050, 2, SF_FORMAT_PCM_16},
                           {44100, 1, SF_FORMAT_PCM_16}, {44100, 2, SF_FORMAT_PCM_16},
                           {48000, 1, SF_FORMAT_PCM_16}, {48000, 2, SF_FORMAT_PCM_16},
                           {8000, 1, SF_FORMAT_PCM_U8}};
  for (const WavCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels));
    // Every round overwrites the same file, so a value left over from the previous format would
    // show up as a mismatch.
    const std::string path = dir.File("f.wav");
    SF_INFO info{};
    info.samplerate = c.rate;
    info.channels = c.channels;
    info.format = SF_FORMAT_WAV | c.subtype;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    // The tone is 17 frames longer than three seconds. At 22050 Hz that is 66167 frames, a little
    // over 3 seconds, and the probe has to cut this down to 3.
    const std::vector<int16_t> pcm = audiofiles::Tone(size_t(c.rate) * 3 + 17, c.rate, c.channels);
    // This call counts single samples over all channels, not frames, which is what the size of the
    // interleaved vector gives.
    sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);

    // The file is read back through libsndfile, and those values, not the ones used for writing,
    // are the reference for the probe.
    SF_INFO read{};
    SNDFILE* r = sf_open(path.c_str(), SFM_READ, &read);
    ASSERT_TRUE(r);
    sf_close(r);
    auto item = Item(ModeWavToMp3, path);
    ASSERT_TRUE(item->ProbeWavFile(path.c_str()));
    EXPECT_EQ(item->wav.header.sampleRate, uint32_t(read.samplerate));
    EXPECT_EQ(item->wav.header.channels, read.channels);
    const unsigned bits = c.subtype == SF_FORMAT_PCM_U8 ? 8 : 16;
    EXPECT_EQ(item->wav.header.bitsPerSample, bits);
    // libsndfile counts frames, the item counts samples of all channels. At 44100 Hz stereo that
    // is 132317 frames and 264634 samples.
    EXPECT_EQ(item->wav.sampleCount, uint64_t(read.frames) * read.channels);
    EXPECT_EQ(item->wav.size, std::filesystem::file_size(path));
    EXPECT_EQ(item->seconds, 3);
  }
}

TEST_F(ProbeTest, WavFilesWithOtherChunksAreRead) {
  using namespace mp3test;
  const std::vector<int16_t> pcm = audiofiles::Tone(44100 * 2, 44100, 2);
  // The extra chunk before the data moves the samples away from byte 44, so the probe has to walk
  // the chunks. Its length of 27 is odd, and RIFF puts a pad byte after such a chunk. The chunk
  // behind the data must not be counted as audio.
  const std::string file = Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) +
                                Chunk("LIST", std::string(27, 'x')) + Chunk("data", PcmBytes(pcm)) +
                                Chunk("id3 ", std::string(100, 'y')));
  const std::string path = dir.File("list.wav");
  testsupport::WriteFile(path, file);
  SF_INFO read{};
  SNDFILE* r = sf_open(path.c_str(), SFM_READ, &read);
  ASSERT_TRUE(r);
  sf_close(r);
  auto item = Item(ModeWavToMp3, path);
  ASSERT_TRUE(item->ProbeWavFile(path.c_str()));
  EXPECT_EQ(item->wav.sampleCount, uint64_t(read.frames) * 2);
  // Two seconds of 44100 Hz stereo are 176400 samples of two bytes, so the data size is 352800,
  // without the bytes of the two foreign chunks.
  EXPECT_EQ(item->wav.header.dataSize, pcm.size() * 2);
  EXPECT_EQ(item->seconds, 2);
}

TEST_F(ProbeTest, WavFilesTheModeCannotTakeOrThatAreDamagedAreRefused) {
  using namespace mp3test;
  const std::string mono22 = Wav16(1, 22050, audiofiles::Tone(22050, 22050, 1));
  const std::string stereo22 = Wav16(2, 22050, audiofiles::Tone(22050, 22050, 2));
  const std::string good = Wav16(2, 44100, audiofiles::Tone(4410, 44100, 2));
  // The table holds complete file contents with the mode to probe them in. The same 22050 Hz
  // stereo bytes appear with two modes and two verdicts, so the mode alone makes that difference.
  // The damaged cases each break one thing, such as a file of 43 bytes, one less than the shortest
  // header.
  const struct {
    const char* name;
    std::string bytes;
    int mode;
    bool accepted;
  } cases[] = {
      {"22050 Hz to MP3", stereo22, ModeWavToMp3, true},
      {"22050 Hz to OGG", stereo22, ModeWavToOgg, false},
      {"mono to WMA", Wav16(1, 44100, audiofiles::Tone(4410, 44100, 1)), ModeWavToWma, false},
      {"stereo to WMA", good, ModeWavToWma, true},
      {"mono 22050 Hz to MP3", mono22, ModeWavToMp3, true},
      {"header only", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", "")), ModeWavToMp3, true},
      {"shorter than a header", good.substr(0, 43), ModeWavToMp3, false},
      {"no data chunk", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16))), ModeWavToMp3, false},
      {"float", Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 32)) + Chunk("data", "12345678")), ModeWavToMp3, false},
      {"three channels", Riff(Chunk("fmt ", FmtBody(1, 3, 44100, 16)) + Chunk("data", "123456")), ModeWavToMp3, false},
      {"24-bit", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 24)) + Chunk("data", "123456")), ModeWavToMp3, false},
      {"rate 0", Riff(Chunk("fmt ", FmtBody(1, 2, 0, 16)) + Chunk("data", "1234")), ModeWavToMp3, false},
      {"not RIFF", "RIFX" + good.substr(4), ModeWavToMp3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("w.wav");
    testsupport::WriteFile(path, c.bytes);
    // A new item is made for each case, so no verdict can depend on values an earlier probe
    // stored.
    EXPECT_EQ(Item(c.mode, path)->ProbeWavFile(path.c_str()), c.accepted);
  }
  // A file of only the 44 header bytes plays for one second.
  const std::string path = dir.File("empty.wav");
  testsupport::WriteFile(path, Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", "")));
  auto item = Item(ModeWavToMp3, path);
  ASSERT_TRUE(item->ProbeWavFile(path.c_str()));
  EXPECT_EQ(item->seconds, 1);
  // A path that does not exist is refused by the return value, like a damaged file.
  EXPECT_FALSE(Item(ModeWavToMp3, path)->ProbeWavFile(dir.File("missing.wav").c_str()));
}

// ---- MP3 ----

TEST_F(ProbeTest, Mp3FilesGiveTheFrameValuesAndTheTags) {
  audiofiles::Mp3Spec spec;
  spec.rate = 22050;
  spec.channels = 1;
  // A bitrate of 0 makes the encoder helper write a variable bitrate, which the VBR check below
  // expects to find.
  spec.kbps = 0;
  spec.copyright = true;
  const std::string path = dir.File("t.mp3");
  testsupport::WriteFile(path, audiofiles::EncodeMp3(spec));
  {
    // The inner block ends the life of the tag object, and with it its hold on the file, before
    // the probe opens the same path.
    ID3_Tag tag;
    // Linking with no tag type attaches the file without parsing any tags from it, so the tag
    // holds only the frames added below.
    tag.Link(path.c_str(), ID3TT_NONE);
    for (const auto& [id, text] : std::vector<std::pair<ID3_FrameID, const char*>>{
             {ID3FID_BAND, "The Band"}, {ID3FID_ALBUM, "Album"}, {ID3FID_TITLE, "Song"},
             {ID3FID_YEAR, "1999"}, {ID3FID_TRACKNUM, "7/12"}, {ID3FID_CONTENTTYPE, "(17)"},
             {ID3FID_COMMENT, "A comment"}}) {
      auto* frame = new ID3_Frame(id);
      frame->GetField(ID3FN_TEXT)->Set(text);
      // The tag takes over the attached frame and deletes it, so there is no delete here.
      tag.AttachFrame(frame);
    }
    // Only an ID3v2 tag is written. That is why the item must end with writeId3v2 set and
    // writeId3v1 clear.
    tag.Update(ID3TT_ID3V2);
  }
  auto item = Item(ModeMp3ToWav, path);
  // The flag is set beforehand, so finding it false afterwards proves that the probe clears it
  // when it takes a title from the file.
  item->tags.titleEdited = true;
  ASSERT_TRUE(item->ProbeMp3File(path.c_str()));
  // The file is also decoded in full, and the rate the decoder found is the reference for the
  // header value.
  const mp3test::Decoded decoded = mp3test::DecodeMp3(path);
  EXPECT_EQ(item->mp3.settings.SampleRate, decoded.rate);
  // The stream is mono at 22050 Hz, a rate that belongs to MPEG-2. In the record both the mono
  // mode and this version are 0, so these two lines check real values and not missing ones.
  EXPECT_EQ(item->mp3.settings.ChannelMode, 0);
  EXPECT_EQ(item->mp3.settings.MPEGVersion, 0);
  EXPECT_EQ(item->mp3.settings.VBR, 1);
  EXPECT_EQ(item->mp3.settings.Copyright, 1);
  EXPECT_EQ(item->mp3.settings.CRC, 0);
  EXPECT_EQ(item->mp3.size, std::filesystem::file_size(path));
  EXPECT_EQ(item->tags.artist, "The Band");  // TPE2 when there is no TPE1
  EXPECT_EQ(item->tags.album, "Album");
  EXPECT_EQ(item->tags.title, "Song");
  EXPECT_FALSE(item->tags.titleEdited);
  EXPECT_EQ(item->tags.year, "1999");
  EXPECT_EQ(item->tags.comment, "A comment");
  // The tag says "7/12"; only the part before the slash is the track number.
  EXPECT_EQ(item->tags.track, 7);
  EXPECT_EQ(item->tags.GetGenreName(), "Rock");
  EXPECT_EQ(item->tags.writeId3v2, 1);
  EXPECT_EQ(item->tags.writeId3v1, 0);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ProbeTest, Mp3GenreNumbersOutsideTheTableAreNoGenre) {
  const std::string stream = audiofiles::EncodeMp3({});
  // Besides numbers with no entry in the table, the bare name "Rock" is tried: in an MP3 tag it
  // gives no genre either, while "(17)" in the test above does. The OGG probe, in contrast, looks
  // genres up by name.
  for (const char* genre : {"(126)", "(200)", "(255)", "Rock", "(999)"}) {
    SCOPED_TRACE(genre);
    const std::string path = dir.File("g.mp3");
    testsupport::WriteFile(path, stream);
    {
      ID3_Tag tag;
      tag.Link(path.c_str(), ID3TT_NONE);
      auto* frame = new ID3_Frame(ID3FID_CONTENTTYPE);
      frame->GetField(ID3FN_TEXT)->Set(genre);
      tag.AttachFrame(frame);
      tag.Update(ID3TT_ID3V2);
    }
    auto item = Item(ModeMp3ToWav, path);
    // The item starts with a valid genre, so -1 can only come from the probe and not from the
    // initial value.
    item->tags.genre = 3;
    ASSERT_TRUE(item->ProbeMp3File(path.c_str()));
    EXPECT_EQ(item->tags.genre, -1);
  }
}

// The MP3 file remuxed by FFmpeg's MP3 muxer with an ID3v2 tag of the version (3 or 4) and,
// when asked, an ID3v1 tag, as taggers write them today.
bool TagWithFfmpeg(const std::string& in, const std::string& out, int version, bool id3v1,
                   const std::vector<std::pair<const char*, const char*>>& metadata) {
  // Both contexts start as null because the clean-up at the end runs on every path after the input
  // is open, also when the output was never created.
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, in.c_str(), nullptr, nullptr) != 0) return false;
  AVFormatContext* oc = nullptr;
  // Only a file with exactly one stream is taken, as the copy loop below sends all packets to
  // output stream 0.
  bool ok = avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams == 1 &&
            avformat_alloc_output_context2(&oc, nullptr, "mp3", out.c_str()) >= 0;
  AVStream* st = ok ? avformat_new_stream(oc, nullptr) : nullptr;
  // A null stream also covers a failure in the step before, so ok is false from here on if
  // anything went wrong.
  ok = st && avcodec_parameters_copy(st->codecpar, ic->streams[0]->codecpar) >= 0;
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "id3v2_version", version, 0);
  av_dict_set_int(&options, "write_id3v1", id3v1 ? 1 : 0, 0);
  // Keeps the muxer from adding its own information frame in front of the audio, so the output
  // holds the tags and the copied frames.
  av_dict_set_int(&options, "write_xing", 0, 0);
  if (ok) {
    // The tag copied from the input belongs to its container; 0 lets the output muxer choose a
    // fitting one.
    st->codecpar->codec_tag = 0;
    st->time_base = ic->streams[0]->time_base;
    // The metadata must be in place before the header is written, because the ID3v2 tag stands at
    // the start of the file.
    for (const auto& [k, v] : metadata) av_dict_set(&oc->metadata, k, v, 0);
    ok = avio_open(&oc->pb, out.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(oc, &options) >= 0;
  }
  AVPacket* pkt = av_packet_alloc();
  // The loop ends at the end of the input or at the first failed write. The write call takes over
  // the packet's data, so the packet can be filled again without an unref.
  while (ok && av_read_frame(ic, pkt) >= 0) {
    pkt->stream_index = 0;
    // Writing the header may have changed the time base of the output stream, so the times are
    // converted from the input's base to the one now in force.
    av_packet_rescale_ts(pkt, ic->streams[0]->time_base, st->time_base);
    ok = av_interleaved_write_frame(oc, pkt) >= 0;
  }
  // The trailer is what adds the ID3v1 tag at the end of the file, so leaving it out would lose
  // that tag without any error.
  ok = ok && av_write_trailer(oc) >= 0;
  av_packet_free(&pkt);
  av_dict_free(&options);
  // Freeing the context does not close the file, so the file is closed first. The context may
  // still be null here, hence the double check.
  if (oc && oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  avformat_close_input(&ic);
  return ok;
}

TEST_F(ProbeTest, Mp3TagsOfEveryVersionAreRead) {
  const std::string plain = dir.File("plain.mp3");
  testsupport::WriteFile(plain, audiofiles::EncodeMp3({}));
  // Texts outside Latin-1 (UTF-16 in v2.3, UTF-8 in v2.4), a Latin-1 one and plain ASCII.
  const std::string title = "Dvo\xC5\x99\xC3\xA1k \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC";
  // This name fits into Latin-1, so a tagger may store it with one byte per letter; the item must
  // still return it as UTF-8.
  const std::string artist = "Bj\xC3\xB6rk";
  // Returns the bytes of the tagged file and not its path, because the next call overwrites the
  // same file.
  const auto tagged = [&](int version, bool id3v1, const char* genre) {
    const std::string path = dir.File("tagged.mp3");
    EXPECT_TRUE(TagWithFfmpeg(plain, path, version, id3v1,
                              {{"title", title.c_str()}, {"artist", artist.c_str()},
                               {"album", "The Album"}, {"date", "2001"}, {"track", "3/9"},
                               {"genre", genre}, {"encoded_by", "Someone"}}));
    const std::string bytes = testsupport::ReadFile(path);
    // The fourth byte of an ID3v2 tag is its major version, so this confirms that the muxer wrote
    // the version the case is meant to test.
    EXPECT_EQ(bytes.compare(0, 4, std::string("ID3") + char(version)), 0);
    return bytes;
  };
  // An ID3v1 tag alone: title, artist, album, year, comment, track 5 and genre 17.
  const std::string v1 = testsupport::ReadFile(plain) + "TAG" +
                         std::string("Old Title").append(21, '\0') +
                         std::string("Old Artist").append(20, '\0') + std::string(30, '\0') +
                         "1988" + std::string("Old comment").append(17, '\0') + '\0' + '\5' + '\x11';
  // The ID3v1 bytes above add up to the fixed 128: 3 for the mark, 30 each for title, artist and
  // album, 4 for the year, 28 for the comment, then a zero byte, the track and the genre. The zero
  // byte is what marks the following byte as a track number, so the padding lengths must change
  // with the texts.
  const struct {
    const char* name;
    std::string bytes;
    std::string title, artist, album, year, comment, encodedBy;
    // The last two numbers are the expected write flags, one for each kind of tag found. In the
    // case with both tags the full title and the encoder name must come from ID3v2, as ID3v1 has
    // no field for an encoder.
    int track, v2, v1;
  } cases[] = {
      {"v2.3", tagged(3, false, "(17)"), title, artist, "The Album", "2001", "", "Someone", 3, 1, 0},
      {"v2.4", tagged(4, false, "17"), title, artist, "The Album", "2001", "", "Someone", 3, 1, 0},
      {"v2.4 and v1", tagged(4, true, "17"), title, artist, "The Album", "2001", "", "Someone", 3, 1, 1},
      {"v1 only", v1, "Old Title", "Old Artist", "", "1988", "Old comment", "", 5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("t.mp3");
    testsupport::WriteFile(path, c.bytes);
    auto item = Item(ModeMp3ToWav, path);
    item->tags.titleEdited = true;
    ASSERT_TRUE(item->ProbeMp3File(path.c_str()));
    EXPECT_EQ(item->tags.title, c.title);
    EXPECT_FALSE(item->tags.titleEdited);
    EXPECT_EQ(item->tags.artist, c.artist);
    EXPECT_EQ(item->tags.album, c.album);
    EXPECT_EQ(item->tags.year, c.year);
    EXPECT_EQ(item->tags.comment, c.comment);
    EXPECT_EQ(item->tags.encodedBy, c.encodedBy);
    EXPECT_EQ(item->tags.track, c.track);
    // The four files state the genre as "(17)", as "17" and as the byte 17, and all have to end in
    // the same name.
    EXPECT_EQ(item->tags.GetGenreName(), "Rock");
    EXPECT_EQ(item->tags.writeId3v2, c.v2);
    EXPECT_EQ(item->tags.writeId3v1, c.v1);
  }
}

TEST_F(ProbeTest, AHostileId3v2TagIsAFileWithoutTags) {
  // A compressed frame that states an uncompressed size of gigabytes in a 73-byte file.
  const unsigned char hostile[] = {
      0x49, 0x44, 0x33, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1b, 0x54, 0xff, 0x54, 0x32, 0x00,
      0x00, 0x00, 0x03, 0x61, 0x89, 0xa3, 0xc4, 0x78, 0x5d, 0x48, 0xf2, 0xba, 0xbc, 0xff, 0x95,
      0x12, 0xb2, 0xff, 0xff, 0x40, 0xd0, 0xff, 0xff, 0xff, 0x17, 0x40, 0xd0, 0x95, 0x12, 0xc4,
      0x78, 0x00, 0x19, 0xf2, 0xba, 0xf1, 0xbc, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x17, 0x40,
      0xd0, 0x95, 0x12, 0xb2, 0xb2, 0xff, 0x17, 0x40, 0xd0, 0x95, 0x12, 0xb2, 0xb2};
  static_assert(sizeof hostile == 73);
  // The length is passed explicitly because the bytes contain zeros, at which a plain C string
  // would end.
  const std::string tag(reinterpret_cast<const char*>(hostile), sizeof hostile);
  // Alone, and in front of a real stream.
  for (const std::string& bytes : {tag, tag + audiofiles::EncodeMp3({})}) {
    SCOPED_TRACE(bytes.size());
    const std::string path = dir.File("Hostile Name.mp3");
    testsupport::WriteFile(path, bytes);
    auto item = Item(ModeMp3ToWav, path);
    // The title the item has from its construction is kept for comparison, since a tag that cannot
    // be read must leave it alone.
    const CStr title = item->tags.title;
    // The probe may refuse the tag alone, which has no audio behind it. The size check allows this
    // only for those 73 bytes: with a real stream behind the tag, the file must be accepted.
    if (!item->ProbeMp3File(path.c_str())) {
      EXPECT_EQ(bytes.size(), tag.size());
      continue;
    }
    EXPECT_EQ(item->tags.title, title);
    EXPECT_EQ(item->tags.artist, "");
    EXPECT_EQ(item->tags.album, "");
    EXPECT_EQ(item->tags.genre, -1);
  }
}

TEST_F(ProbeTest, AFileWithoutAnMpegFrameIsRefusedAfterItsMessage) {
  const std::string good = dir.File("good.mp3");
  testsupport::WriteFile(good, audiofiles::EncodeMp3({}));
  // A good file is probed first, so anything the probe kept from it outside the item would be
  // noticed in the result for the bad one.
  ASSERT_TRUE(Item(ModeMp3ToWav, good)->ProbeMp3File(good.c_str()));
  const std::string bad = dir.File("bad.mp3");
  // An MPEG frame starts with a byte of all ones, which a file of one repeated letter does not
  // contain anywhere.
  testsupport::WriteFile(bad, std::string(10000, 'z'));
  auto item = Item(ModeMp3ToWav, bad);
  EXPECT_FALSE(item->ProbeMp3File(bad.c_str()));
  // Exactly one box may appear, and none from the good file, since the list covers the whole test.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Error MPEG header " + bad);
  // Nothing of the good file is kept.
  EXPECT_EQ(item->mp3.settings, Item(ModeMp3ToWav, bad)->mp3.settings);
}

// ---- OGG ----

TEST_F(ProbeTest, OggFilesGiveTheStreamValuesAndTheComments) {
  // The comments below contain no title, so the file name without its extension has to serve as
  // one.
  const std::string path = dir.File("Some Title.ogg");
  ASSERT_TRUE(audiofiles::WriteOgg(path, 44100, 2, 2.5,
                                   {"ARTIST=Artist", "album=Album", "TRACKNUMBER=04", "GENRE=rock",
                                    "COMPOSER=Composer", "ENCODEDBY=enc"}));
  OggVorbis_File vf;
  ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
  // The information belongs to the open file and is gone after ov_clear, so the values are copied
  // into locals before that.
  const vorbis_info* vi = ov_info(&vf, -1);
  const long rate = vi->rate;
  const int channels = vi->channels;
  // The record holds kbit/s where the stream states bit/s; -1 (none stated) stays.
  const auto kbps = [](long bits) { return bits == -1 ? -1 : bits / 1000; };
  const long nominal = kbps(vi->bitrate_nominal);
  const long lower = kbps(vi->bitrate_lower);
  const long upper = kbps(vi->bitrate_upper);
  const ogg_int64_t pcm = ov_pcm_total(&vf, -1);
  // The cast drops the fraction, so the 2.5 seconds written count as 2.
  const int seconds = static_cast<int>(ov_time_total(&vf, -1));
  ov_clear(&vf);

  auto item = Item(ModeOggToWav, path);
  ASSERT_TRUE(item->ProbeOggFile(path.c_str()));
  EXPECT_EQ(item->ogg.settings.sampleRate, rate);
  EXPECT_EQ(item->ogg.settings.channels, channels);
  // The bounds guard the reference itself: a bitrate still in bit/s would be far above 500, and a
  // stream that states none would give -1. In either case the comparison after them would prove
  // little.
  EXPECT_GT(nominal, 8);
  EXPECT_LT(nominal, 500);
  EXPECT_EQ(item->ogg.settings.nominalBitrate, nominal);
  EXPECT_EQ(item->ogg.settings.minBitrate, lower);
  EXPECT_EQ(item->ogg.settings.maxBitrate, upper);
  EXPECT_EQ(item->ogg.pcmTotal, uint64_t(pcm));
  EXPECT_EQ(item->ogg.size, std::filesystem::file_size(path));
  EXPECT_EQ(item->seconds, seconds);
  EXPECT_EQ(item->tags.artist, "Artist");
  EXPECT_EQ(item->tags.album, "Album");
  // "04" is read as a decimal number, and the genre written in small letters is still found in the
  // table.
  EXPECT_EQ(item->tags.track, 4);
  EXPECT_EQ(item->tags.genre, FindGenreByName("Rock"));
  EXPECT_EQ(item->tags.composer, "Composer");
  EXPECT_EQ(item->tags.encodedBy, "enc");
  EXPECT_EQ(item->tags.title, "Some Title");

  const std::string other = dir.File("b.ogg");
  // The counterpart to the first file: a title comment wins over the file name "b", and a genre
  // missing from the table replaces the 5 set beforehand with -1.
  ASSERT_TRUE(audiofiles::WriteOgg(other, 44100, 1, 1.0, {"TITLE=Named", "GENRE=Polka Punk"}));
  auto named = Item(ModeOggToWav, other);
  named->tags.genre = 5;
  ASSERT_TRUE(named->ProbeOggFile(other.c_str()));
  EXPECT_EQ(named->tags.title, "Named");
  EXPECT_EQ(named->tags.genre, -1);
}

// ---- WMA ----

// A WMA file of a tone through FFmpeg's encoder, with ASF attributes.
bool WriteWma(const std::string& path, int rate, int channels, double seconds,
              const std::vector<std::pair<const char*, const char*>>& metadata) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "asf", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  AVStream* st = codec ? avformat_new_stream(oc, nullptr) : nullptr;
  AVCodecContext* cc = codec ? avcodec_alloc_context3(codec) : nullptr;
  // If the encoder or the stream is missing, the steps below are skipped one after the other, but
  // the clean-up at the end still runs.
  bool ok = st && cc;
  if (ok) {
    cc->sample_rate = rate;
    av_channel_layout_default(&cc->ch_layout, channels);
    // The encoder takes planar float samples, so every channel has a buffer of its own, which the
    // fill loop below relies on.
    cc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // This is in bit/s; the probe test expects it back as 64, in kbit/s.
    cc->bit_rate = 64000;
    // The parameters are copied only after the encoder is open, because opening fills in data that
    // the file header needs.
    ok = avcodec_open2(cc, codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(st->codecpar, cc) >= 0;
  }
  for (const auto& [k, v] : metadata) av_dict_set(&oc->metadata, k, v, 0);
  ok = ok && avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(oc, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  // The length in samples of one channel: 3.2 seconds at 44100 Hz are 141120.
  const int64_t total = static_cast<int64_t>(seconds * rate);
  int64_t done = 0;
  // Writes out whatever packets the encoder has ready, which may be none after a single frame,
  // since it can hold input back.
  const auto drain = [&] {
    while (avcodec_receive_packet(cc, pkt) == 0) {
      // The encoder counts in its own time base and the file in the one set by its header, so the
      // times must be converted before writing.
      av_packet_rescale_ts(pkt, cc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  // Whole frames are sent, so the tone ends up to one frame, less a sample, later than asked.
  while (ok && done < total) {
    frame->nb_samples = cc->frame_size;
    frame->format = cc->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &cc->ch_layout);
    frame->sample_rate = rate;
    // New buffers are needed in every round, because the unref below releases them along with the
    // format fields, which is why those are set again too.
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int c = 0; ok && c < channels; ++c) {
      auto* data = reinterpret_cast<float*>(frame->data[c]);
      // The phase runs on from the samples already done, so the tone has no jump where two frames
      // meet.
      for (int i = 0; i < cc->frame_size; ++i)
        data[i] = 0.3f * std::sin(2 * M_PI * 440 * (done + i) / rate);
    }
    // For audio the encoder's time base is one sample, so the count of samples done is the time
    // stamp.
    frame->pts = done;
    ok = ok && avcodec_send_frame(cc, frame) >= 0;
    av_frame_unref(frame);
    drain();
    done += cc->frame_size;
  }
  if (ok) {
    // A null frame tells the encoder that no more input follows. The second drain then fetches the
    // packets it held back, and they must be written before the trailer.
    avcodec_send_frame(cc, nullptr);
    drain();
    ok = av_write_trailer(oc) >= 0;
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&cc);
  // As with the MP3 helper, the file is closed before the context that points to it is freed.
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

TEST_F(ProbeTest, WmaFilesGiveTheFileInformationAndTheAttributes) {
  const std::string path = dir.File("w.wma");
  ASSERT_TRUE(WriteWma(path, 44100, 2, 3.2,
                       {{"title", "Wma Title"}, {"artist", "Wma Artist"}, {"album", "Wma Album"},
                        {"genre", "Jazz"}, {"track", "9"}, {"comment", "A comment"}}));
  // FFmpeg's own reading of the finished file is the reference. The encoder works in whole frames,
  // so the duration is taken from the file and not from the 3.2 seconds asked for.
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
  avformat_find_stream_info(ic, nullptr);
  const int rate = ic->streams[0]->codecpar->sample_rate;
  const int channels = ic->streams[0]->codecpar->ch_layout.nb_channels;
  // The duration is in units of AV_TIME_BASE, and the integer division drops the fraction of a
  // second, as the probe must do.
  const int seconds = static_cast<int>(ic->duration / AV_TIME_BASE);
  avformat_close_input(&ic);

  auto item = Item(ModeWmaToWav, path);
  ASSERT_TRUE(item->ProbeWmaFile(path.c_str()));
  EXPECT_EQ(item->wma.settings.sampleRate, rate);
  EXPECT_EQ(item->wma.settings.channels, channels);
  EXPECT_EQ(item->wma.settings.bitrate, 64);
  EXPECT_EQ(item->seconds, seconds);
  EXPECT_EQ(item->wma.size, std::filesystem::file_size(path));
  EXPECT_EQ(item->tags.title, "Wma Title");
  EXPECT_EQ(item->tags.artist, "Wma Artist");
  EXPECT_EQ(item->tags.album, "Wma Album");
  EXPECT_EQ(item->tags.genre, FindGenreByName("Jazz"));
  EXPECT_EQ(item->tags.track, 9);
  EXPECT_EQ(item->tags.comment, "A comment");
  // The title is stored twice, in the common tags and among the texts of the WMA settings, and
  // both must be filled.
  EXPECT_EQ(item->wma.settings.texts[WmaTextTitle], "Wma Title");
}

TEST_F(ProbeTest, DamagedAndTruncatedOggAndWmaFilesAreRefused) {
  const std::string ogg = dir.File("a.ogg");
  ASSERT_TRUE(audiofiles::WriteOgg(ogg, 44100, 2, 1.0, {}));
  const std::string wma = dir.File("a.wma");
  ASSERT_TRUE(WriteWma(wma, 44100, 2, 1.0, {}));
  const std::string oggBytes = testsupport::ReadFile(ogg);
  const std::string wmaBytes = testsupport::ReadFile(wma);
  const std::string damaged = dir.File("d.bin");
  // A stream cut off after 40 bytes, a file of one repeated letter and an empty file: none has
  // complete headers, so the probe must refuse instead of returning partial values.
  for (const std::string& bytes : {oggBytes.substr(0, 40), std::string(4000, 'q'), std::string()}) {
    testsupport::WriteFile(damaged, bytes);
    EXPECT_FALSE(Item(ModeOggToWav, damaged)->ProbeOggFile(damaged.c_str()));
  }
  // The third entry is a whole, valid OGG file. It shows that the probe checks for the right
  // format and does not merely look for readable audio.
  for (const std::string& bytes : {wmaBytes.substr(0, 100), std::string(4000, 'q'), oggBytes}) {
    testsupport::WriteFile(damaged, bytes);
    EXPECT_FALSE(Item(ModeWmaToWav, damaged)->ProbeWmaFile(damaged.c_str()));
  }
  // An MP3 file is not a WMA file, even though FFmpeg reads it.
  const std::string mp3 = dir.File("m.mp3");
  testsupport::WriteFile(mp3, audiofiles::EncodeMp3({}));
  EXPECT_FALSE(Item(ModeWmaToWav, mp3)->ProbeWmaFile(mp3.c_str()));
}

}  // namespace

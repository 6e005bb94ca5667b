// Audio sources and the input plug-in host: the factory, the libsndfile source and writer, and
// MP3 files played through our MP3 plug-in from the Plugins folder, read back against libmpg123.
#include <gtest/gtest.h>

#include <algorithm>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioSource.h"
#include "audio/WinampSource.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/support/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

// Checks audio sources by draining them and comparing the result with known samples, an
// independent decoder or the exact bytes a plug-in was given. The plug-in host is shared by the
// whole process, so the two fixtures load one plug-in folder before each test and unload it
// afterwards. The misbehaving cases choose the test plug-in's behaviour through the file's
// extension. Several tests open a second source after a failure or a close, because the host
// serves one file at a time and must become free again.
const std::string kPlugins = std::string(TW_PROGRAM_DIR) + "/Plugins";

// Every byte the source delivers, read in pieces of the given size.
std::vector<int16_t> ReadAll(CAudioSource& source, int pieceBytes, long* last = nullptr) {
  std::vector<char> bytes;
  std::vector<char> buffer(static_cast<size_t>(pieceBytes));
  for (;;) {
    const long n = source.Read(buffer.data(), pieceBytes);
    // The final result goes to the caller, who can then tell a clean end (0) from an error
    // (negative); the returned samples alone don't show the difference.
    if (last) *last = n;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  // Bytes are joined before they become samples, so a piece that ends in the middle of a sample
  // does no harm.
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// No dot is needed, so "nowav" goes to libsndfile. Anything else, even a name shorter than three
// characters, gets the plug-in source and not a null pointer.
TEST(AudioSourceFactory, PicksTheSourceByTheLastThreeCharacters) {
  const struct {
    const char* path;
    bool sndfile;
  } cases[] = {{"/a/b.wav", true}, {"/a/b.WAV", true}, {"/a/b.mp3", false}, {"/a/b.MP3", false},
               {"/a/b.mp2", false}, {"/a/b.flac", false}, {"wa", false}, {"", false},
               {"/a/nowav", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto source = CreateAudioSource(c.path);
    ASSERT_TRUE(source);
    EXPECT_EQ(dynamic_cast<CSndFileSource*>(source.get()) != nullptr, c.sndfile);
    EXPECT_EQ(dynamic_cast<CWinampSource*>(source.get()) != nullptr, !c.sndfile);
  }
}

TEST(SndFileSource, ReadsAnyPcmAs16BitSamplesWithTheFilesBitrate) {
  TempDir dir;
  const std::string path = dir.File("a.wav");
  // 2.9 s of 24-bit stereo at 48000 Hz.
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f);
  const std::vector<int16_t> pcm = audiofiles::Tone(139200, 48000, 2);
  sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  sf_close(f);

  CSndFileSource source;
  ASSERT_TRUE(source.Open(path.c_str()));
  EXPECT_EQ(source.bufferSize, 12000);
  EXPECT_EQ(source.channels, 2);
  EXPECT_EQ(source.sampleRate, 48000);
  EXPECT_EQ(source.bitsPerSample, 16);
  // bitsPerSample describes the samples delivered, while the file's own depth drives the bitrate:
  // 48000 * 24 * 2 = 2304000.
  EXPECT_EQ(source.GetFileBits(), 24);
  EXPECT_EQ(source.GetBitrate(), 48000 * 24 * 2);
  // Times are cut down to whole seconds: 139200 frames at 48000 Hz last 2.9 s and are reported as
  // 2000 ms. The position after the last read follows the same rule.
  EXPECT_EQ(source.GetDurationMs(), 2000);
  long last = 1;
  EXPECT_EQ(ReadAll(source, source.bufferSize, &last), pcm);
  EXPECT_EQ(last, 0) << "reading past the end";
  EXPECT_EQ(source.Read(std::vector<char>(100).data(), 100), 0);
  EXPECT_EQ(source.GetPositionMs(), 2000);
  EXPECT_EQ(source.Close(), 1);
  EXPECT_FALSE(source.Open(dir.File("missing.wav").c_str()));
}

TEST(SndFileWriter, WritesTheSamplesInTheirBitDepth) {
  TempDir dir;
  for (int bits : {16, 8}) {
    SCOPED_TRACE(bits);
    const std::string path = dir.File("o.wav");
    CSndFileWriter writer;
    writer.channels = 1;
    writer.sampleRate = 22050;
    writer.bitsPerSample = bits;
    ASSERT_TRUE(writer.Open(path.c_str()));
    std::vector<char> block(4096);
    // The multiplier 7 is odd, so the pattern runs through all 256 byte values before repeating.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(writer.Write(block.data(), block.size()));
    EXPECT_EQ(writer.Close(), 1);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(f);
    // With one channel, the 4096 bytes make 2048 frames at 16 bits and 4096 at 8 bits.
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(4096 * 8 / bits));
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, bits == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    sf_close(f);
    const std::string file = testsupport::ReadFile(path);
    // The end of the file must equal the block byte for byte, which shows that the writer stores
    // 8-bit data as given, without a sign conversion.
    EXPECT_EQ(file.substr(file.size() - block.size()), std::string(block.begin(), block.end()));
  }
  CSndFileWriter unopened;
  EXPECT_FALSE(unopened.Write("ab", 2));
}

// ---- the plug-in host ----

class PluginHostTest : public ::testing::Test {
protected:
  // A failed assertion here skips the test body, so the tests can rely on exactly one loaded
  // plug-in.
  void SetUp() override { ASSERT_EQ(LoadWinampPlugins(nullptr, kPlugins), 1); }
  void TearDown() override { UnloadWinampPlugins(); }
  std::string Mp3(const std::string& name, audiofiles::Mp3Spec spec = {}) {
    const std::string path = dir.File(name);
    testsupport::WriteFile(path, audiofiles::EncodeMp3(spec));
    return path;
  }
  TempDir dir;
  // Collects the message boxes the host raises, so that tests can check their text.
  testsupport::ScriptedMessageBox boxes;
};

TEST_F(PluginHostTest, OurMp3PluginIsLoadedFromThePluginsFolder) {
  ASSERT_EQ(GetWinampPlugins().size(), 1u);
  EXPECT_EQ(GetWinampPlugins()[0].fileName, "in_mp3.so");
  EXPECT_EQ(GetWinampPlugins()[0].extensions, "mp3;mp2;mp1");
}

TEST_F(PluginHostTest, DecodesAsLibmpg123DoesInPiecesOfAnySize) {
  audiofiles::Mp3Spec spec;
  spec.seconds = 5;
  const std::string path = Mp3("a.mp3", spec);
  const mp3test::Decoded expected = mp3test::DecodeMp3(path);
  ASSERT_TRUE(expected.ok);
  // Smaller than a block, the source's own size, and larger than a block.
  for (int piece : {1000, 9000, 20000}) {
    SCOPED_TRACE(piece);
    CWinampSource source;
    ASSERT_TRUE(source.Open(path.c_str()));
    EXPECT_EQ(source.channels, expected.channels);
    EXPECT_EQ(source.sampleRate, expected.rate);
    EXPECT_EQ(source.bitsPerSample, 16);
    EXPECT_EQ(source.GetBitrate(), 128000);
    // MP3 audio comes in whole frames with encoder padding, so the length is only close to 5 s.
    EXPECT_NEAR(source.GetDurationMs(), 5000, 100);
    long last = 1;
    EXPECT_EQ(ReadAll(source, piece, &last), expected.samples);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(source.Close(), 1);
  }
}

// "p3" and "mp" are parts of the plug-in's list "mp3;mp2;mp1", so a plain substring search would
// wrongly accept them. Every file holds the same valid stream, which leaves the name as the only
// thing that decides.
TEST_F(PluginHostTest, ExtensionsMatchAsWholeTokens) {
  const std::string stream = audiofiles::EncodeMp3({});
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"a.mp2", true}, {"b.MP3", true}, {"c.p3", false}, {"d.mp", false},
               {"e", false}, {"f.mp3x", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(c.name);
    testsupport::WriteFile(path, stream);
    // The boxes add up over the loop, so each refusal is checked as exactly one more than before.
    const size_t before = boxes.Boxes().size();
    CWinampSource source;
    EXPECT_EQ(source.Open(path.c_str()), c.taken);
    if (!c.taken) {
      ASSERT_EQ(boxes.Boxes().size(), before + 1);
      EXPECT_EQ(boxes.Boxes().back().text, "Error 1395");
    }
  }
}

TEST_F(PluginHostTest, AFileThePluginCannotDecodeFailsToOpen) {
  const std::string path = dir.File("bad.mp3");
  testsupport::WriteFile(path, std::string(20000, 'x'));
  CWinampSource source;
  EXPECT_FALSE(source.Open(path.c_str()));
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back().text, "m_WinAmpProp.pModule->Play: ERROR");
  // The host is free again for the next file.
  CWinampSource next;
  // The failed source is still in scope and was not closed, so Open itself must have given the
  // host back.
  EXPECT_TRUE(next.Open(Mp3("good.mp3").c_str()));
}

TEST_F(PluginHostTest, ClosingWhileThePluginWaitsOnAFullRingIsPromptAndTheNextOpenStartsEmpty) {
  audiofiles::Mp3Spec longSpec;
  longSpec.seconds = 60;
  const std::string longFile = Mp3("long.mp3", longSpec);
  const std::string shortFile = Mp3("short.mp3");
  {
    CWinampSource source;
    ASSERT_TRUE(source.Open(longFile.c_str()));
    char block[100];
    ASSERT_GT(source.Read(block, sizeof block), 0);
    // The plug-in fills the ring and then waits for room.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int position = -1;
    // Nothing is read during this loop, so only the plug-in can move the position. Two equal
    // readings 200 ms apart mean that it has stopped at the full ring; the deadline ends the loop
    // if it never settles.
    while (std::chrono::steady_clock::now() < deadline && position != source.GetPositionMs()) {
      position = source.GetPositionMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The file lasts 60000 ms, so a position below 50000 shows that decoding paused well before
    // the end.
    EXPECT_LT(position, 50000) << "the plug-in went on decoding past the ring";
    EXPECT_EQ(source.Close(), 1);
  }
  CWinampSource next;
  ASSERT_TRUE(next.Open(shortFile.c_str()));
  // Audio left in the ring from the long file would appear here as wrong samples at the start.
  EXPECT_EQ(ReadAll(next, 9000), mp3test::DecodeMp3(shortFile).samples);
}

TEST_F(PluginHostTest, OneFileAtATime) {
  CWinampSource first;
  ASSERT_TRUE(first.Open(Mp3("a.mp3").c_str()));
  CWinampSource second;
  EXPECT_FALSE(second.Open(Mp3("b.mp3").c_str()));
  first.Close();
  // The source that was refused can be used again once the first has closed.
  EXPECT_TRUE(second.Open(Mp3("b.mp3").c_str()));
}

// ---- plug-ins that misbehave (our test plug-in) ----

class MisbehavingPluginTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(LoadWinampPlugins(nullptr, TW_TEST_PLUGIN_DIR), 1);
    SetPluginWaitTimes(3000, 3000);
  }
  void TearDown() override {
    // Passing 0 for both keeps this fixture's values of 3000 from carrying over into later tests.
    SetPluginWaitTimes(0, 0);
    UnloadWinampPlugins();
  }
  // The default single byte serves the files whose name alone matters; the splitting test passes
  // real content, which it expects back unchanged.
  std::string File(const std::string& name, const std::string& bytes = "x") {
    const std::string path = dir.File(name);
    testsupport::WriteFile(path, bytes);
    return path;
  }
  TempDir dir;
  testsupport::ScriptedMessageBox boxes;
};

TEST_F(MisbehavingPluginTest, AWriteLargerThanABlockIsSplitAndNothingIsLost) {
  // Three full blocks and 1234 bytes more make the last part a partial block.
  std::string bytes(3 * kPluginBlockBytes + 1234, '\0');
  // i * 13 alone repeats every 256 bytes; adding i >> 8 shifts each run, so byte 0 is 0 and byte
  // 256 is 1. A lost or swapped stretch therefore shows up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + (i >> 8));
  for (const char* name : {"a.big", "a.dsp"}) {
    SCOPED_TRACE(name);
    CWinampSource source;
    ASSERT_TRUE(source.Open(File(name, bytes).c_str()));
    EXPECT_EQ(source.channels, 1);
    EXPECT_EQ(source.sampleRate, 8000);
    std::string got;
    char buffer[3000];
    long n = 0;
    while ((n = source.Read(buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << source.Error();
    EXPECT_EQ(got, bytes);
  }
}

TEST_F(MisbehavingPluginTest, AStalledOrFailingPluginIsAnErrorNotTheEnd) {
  for (const char* name : {"a.stall", "a.fail"}) {
    SCOPED_TRACE(name);
    CWinampSource source;
    ASSERT_TRUE(source.Open(File(name).c_str()));
    char buffer[9000];
    // The 1000 bytes that arrived before the trouble are still delivered as a short read. The next
    // call gives -1 and not 0, since 0 would make a cut-off file look complete.
    EXPECT_EQ(source.Read(buffer, sizeof buffer), 1000);
    EXPECT_EQ(source.Read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(source.Error().empty());
  }
}

TEST_F(MisbehavingPluginTest, ASeekDuringABlockedWriteDeliversOnlyAudioFromTheNewPlace) {
  CWinampSource source;
  ASSERT_TRUE(source.Open(File("a.seek").c_str()));
  // The plug-in takes the seek once its write waits on the full ring.
  EXPECT_EQ(source.Seek(5000, 'f'), 5000);
  std::string got;
  char buffer[3000];
  long n = 0;
  while ((n = source.Read(buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(n, 0) << source.Error();
  // 'A' marks audio written before the seek and 'B' audio written after it. With the size and the
  // count of 'B' both at 8000, nothing stale got through and nothing new was lost.
  EXPECT_EQ(std::count(got.begin(), got.end(), 'A'), 0) << "audio from before the seek";
  EXPECT_EQ(got.size(), 8u * 1000u);
  EXPECT_EQ(std::count(got.begin(), got.end(), 'B'), 8 * 1000);
}

TEST_F(MisbehavingPluginTest, APluginThatNeverOpensTheOutputFailsToOpen) {
  CWinampSource source;
  EXPECT_FALSE(source.Open(File("a.mute").c_str()));
  EXPECT_FALSE(source.Error().empty());
  // The failed open must also leave the host free, which a working file confirms.
  CWinampSource next;
  EXPECT_TRUE(next.Open(File("b.big").c_str()));
}

TEST(PluginFolder, APluginInTheCurrentFolderIsNeverLoaded) {
  TempDir dir;
  // A real, loadable plug-in is used, so a result of 0 can't come from a broken file.
  fs::copy_file(kPlugins + "/in_mp3.so", dir.File("in_mp3.so"));
  const fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  // The program's own Plugins folder is next to this test program: there is none.
  EXPECT_EQ(LoadWinampPlugins(nullptr), 0);
  // The folder is built from the program's own location, so changing the current folder has no
  // effect on it.
  EXPECT_EQ(GetPluginFolder(), SharedLibrary::ProgramDirectory() + "Plugins/");
  // The checks above don't end the test when they fail, so this line is still reached and later
  // tests don't inherit a folder that is about to be deleted.
  fs::current_path(previous);
  UnloadWinampPlugins();
}

}  // namespace

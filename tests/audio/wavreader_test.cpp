// The RIFF chunk walker and the WAV reader: the data chunk is found whatever chunks surround it,
// its size is what the file really holds, only its bytes are read, and formats the converters
// cannot take are refused with a sentence that says why.
#include <gtest/gtest.h>

#include <string>

#include "core/WavReader.h"
#include "tests/audio/Mp3TestSupport.h"
#include "tests/support/TestSupport.h"

using namespace mp3test;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Repeats seven consecutive characters, a to g for 'a'. Seven shares no factor with the 4-byte
// sample frame, so data read from a slightly wrong offset does not compare equal.
std::string Bytes(size_t n, char first) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i % 7);
  return s;
}

TEST(WavReaderTest, FindsTheDataChunkAndReadsOnlyIt) {
  // The plain layout puts the samples at 44: 12 bytes of RIFF header, 24 of format chunk and 8 of
  // data chunk header.
  const std::string fmt = Chunk("fmt ", FmtBody(1, 2, 44100, 16));
  const std::string data = Bytes(4000, 'a');
  const std::string list = Chunk("LIST", "INFOISFT" + std::string("\x0e\0\0\0", 4) + "Some program\0\0");
  // The chunk takes 8 + 5 + 1 = 14 bytes and moves the samples from 44 to 58. A walker that forgot
  // the pad byte would look for the next chunk one byte too early.
  const std::string odd = Chunk("junk", "12345");  // five bytes and a pad byte
  std::string truncatedData = "data";
  // The header promises 100000 bytes but only 4000 follow, so the size must come from the file and
  // be flagged as truncated.
  Put32(truncatedData, 100000);
  truncatedData += data;
  std::string streamedData = "data";
  // The largest 32-bit value is what programs write when they cannot go back to fill in the real
  // size. It is handled like any size beyond the end of the file.
  Put32(streamedData, 0xFFFFFFFF);
  streamedData += data;
  // 4001 bytes: the last byte is not a whole sample frame.
  const std::string ragged = Chunk("data", data + "z");

  // The offset is the file position of the first sample byte and the size is in bytes. With the
  // data chunk first, only the RIFF header and the chunk's own header precede it: 12 + 8 = 20.
  const struct Case {
    const char* name;
    std::string file;
    uint64_t offset, size;
    bool truncated;
  } cases[] = {
      {"fmt then data", Riff(fmt + Chunk("data", data)), 44, 4000, false},
      {"LIST before data", Riff(fmt + list + Chunk("data", data)), 44 + list.size(), 4000, false},
      {"odd chunk first", Riff(odd + fmt + Chunk("data", data)), 44 + 14, 4000, false},
      {"chunk after data", Riff(fmt + Chunk("data", data) + list + Chunk("LIST", Bytes(999, 'Z'))), 44, 4000, false},
      {"data before fmt", Riff(Chunk("data", data) + fmt), 20, 4000, false},
      {"size beyond the file", Riff(fmt + truncatedData), 44, 4000, true},
      {"streamed size", Riff(fmt + streamedData), 44, 4000, true},
      {"half a sample frame", Riff(fmt + ragged), 44, 4000, false},
      {"extensible PCM", Riff(Chunk("fmt ", [] {
         // The extensible format chunk has a 40-byte body, 16 + 2 + 2 + 4 + 2 + 14, so the samples
         // start at 12 + 48 + 8 = 68. Its real format is in the sub-format field, and the reader
         // must report that one as the format tag.
         std::string f = FmtBody(0xFFFE, 2, 44100, 16);
         Put16(f, 22);      // cbSize
         Put16(f, 16);      // valid bits
         Put32(f, 3);       // channel mask
         Put16(f, 1);       // sub-format: PCM
         // The explicit length is needed because the bytes begin with zeros, at which a plain C
         // string would end.
         f += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
         return f;
       }()) + Chunk("data", data)), 68, 4000, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("in.wav");
    WriteFile(path, c.file);
    CWavReader reader;
    ASSERT_EQ(reader.Open(path.c_str()), CWavReader::OpenResult::Ok) << c.name << ": " << reader.Error();
    const WavLayout& l = reader.Layout();
    EXPECT_EQ(l.formatTag, WavFormatPcm) << c.name;
    EXPECT_EQ(l.channels, 2) << c.name;
    EXPECT_EQ(l.sampleRate, 44100u) << c.name;
    EXPECT_EQ(l.bitsPerSample, 16) << c.name;
    EXPECT_EQ(l.dataOffset, c.offset) << c.name;
    EXPECT_EQ(l.dataSize, c.size) << c.name;
    EXPECT_EQ(l.dataTruncated, c.truncated) << c.name;
    // Reading in odd pieces gives exactly the data chunk's samples, nothing after them.
    std::string got;
    // 333 is no multiple of the 4-byte frame, so the pieces cut through samples, and 4000 is no
    // multiple of 333, so the end of the data falls inside a buffer.
    char buffer[333];
    while (size_t n = reader.Read(buffer, sizeof buffer)) got.append(buffer, n);
    // A read of 0 ends the loop, so this asks separately whether an error was the reason.
    EXPECT_FALSE(reader.Failed()) << c.name;
    EXPECT_EQ(got, data) << c.name;
  }
}

TEST(WavReaderTest, RefusesWhatTheConvertersCannotRead) {
  const std::string data = Chunk("data", Bytes(1200, 'a'));
  std::string shortFmt = "fmt ";
  // Twelve bytes are too few for the 16 that the basic format fields take, so the chunk counts as
  // missing.
  Put32(shortFmt, 12);
  shortFmt += std::string(12, '\1');
  std::string wrongAlign = FmtBody(1, 2, 44100, 16);
  // The block size sits at offset 12, after tag, channels, sample rate and byte rate. The
  // consistent value would be 4, two channels of two bytes.
  wrongAlign[12] = 3;  // three bytes per stereo 16-bit frame
  std::string noRate = FmtBody(1, 2, 0, 16);

  // Unsupported is for a file whose structure was understood but whose format is refused;
  // Unreadable is for one without the parts a WAV needs. The last field is a piece of the sentence
  // the user gets.
  const struct Case {
    const char* name;
    std::string file;
    CWavReader::OpenResult result;
    const char* says;
  } cases[] = {
      {"24-bit", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 24)) + data), CWavReader::OpenResult::Unsupported, "24-bit PCM audio with 2 channels"},
      {"float", Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 32)) + data), CWavReader::OpenResult::Unsupported, "32-bit floating-point"},
      {"3 channels", Riff(Chunk("fmt ", FmtBody(1, 3, 44100, 16)) + data), CWavReader::OpenResult::Unsupported, "with 3 channels"},
      {"encoded", Riff(Chunk("fmt ", FmtBody(0x55, 2, 44100, 0)) + data), CWavReader::OpenResult::Unsupported, "format 0x0055"},
      {"extensible float", Riff(Chunk("fmt ", [] {
         // The tag is the same as for extensible PCM; only the sub-format, 3 for floating-point,
         // makes the difference, so the reader has to look that far.
         std::string f = FmtBody(0xFFFE, 2, 44100, 32);
         Put16(f, 22);
         Put16(f, 32);
         Put32(f, 3);
         Put16(f, 3);
         f += std::string(14, '\0');
         return f;
       }()) + data), CWavReader::OpenResult::Unsupported, "floating-point"},
      {"block size", Riff(Chunk("fmt ", wrongAlign) + data), CWavReader::OpenResult::Unsupported, "inconsistent"},
      {"no rate", Riff(Chunk("fmt ", noRate) + data), CWavReader::OpenResult::Unsupported, "no sample rate"},
      {"short fmt", Riff(shortFmt + data), CWavReader::OpenResult::Unreadable, "no format chunk"},
      {"no fmt", Riff(data), CWavReader::OpenResult::Unreadable, "no format chunk"},
      {"no data", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("LIST", "xxxx")), CWavReader::OpenResult::Unreadable, "no data chunk"},
      {"big-endian RIFX", "RIFX" + Riff(data).substr(4), CWavReader::OpenResult::Unreadable, "not a RIFF WAVE"},
      {"empty", "", CWavReader::OpenResult::Unreadable, "not a RIFF WAVE"},
      {"text", "hello, this is not audio at all", CWavReader::OpenResult::Unreadable, "not a RIFF WAVE"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.File("in.wav");
    WriteFile(path, c.file);
    CWavReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), c.result) << c.name;
    EXPECT_NE(reader.Error().find(c.says), std::string::npos) << c.name << ": " << reader.Error();
    // After a refusal the reader is closed again, and reading from it gives nothing, not leftover
    // bytes.
    EXPECT_FALSE(reader.IsOpen()) << c.name;
    char b[4];
    EXPECT_EQ(reader.Read(b, sizeof b), 0u) << c.name;
  }
  CWavReader reader;
  // A missing file is told apart from one that opens but holds no WAV. A folder belongs to the
  // second kind.
  EXPECT_EQ(reader.Open(dir.File("missing.wav").c_str()), CWavReader::OpenResult::CannotOpen);
  EXPECT_EQ(reader.Open(dir.Str().c_str()), CWavReader::OpenResult::Unreadable) << "a folder";
}

// The formats the converters take: 8 or 16 bits in their containers, one or two channels.
TEST(WavReaderTest, AcceptsEightAndSixteenBitPcm) {
  for (unsigned channels : {1u, 2u}) {
    for (unsigned bits : {8u, 12u, 16u}) {
      WavLayout l;
      l.formatTag = WavFormatPcm;
      l.channels = static_cast<uint16_t>(channels);
      l.bitsPerSample = static_cast<uint16_t>(bits);
      // The bits are rounded up to whole bytes: 12 bits need (12 + 7) / 8 = 2, so a stereo frame
      // has 4 bytes, the same as with 16 bits.
      l.blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
      l.sampleRate = 22050;
      // Starts with some text, so the check below proves that accepting a format clears the
      // sentence.
      std::string refusal = "x";
      EXPECT_TRUE(IsSupportedWavFormat(l, refusal)) << channels << " " << bits;
      EXPECT_TRUE(refusal.empty());
    }
  }
}

}  // namespace

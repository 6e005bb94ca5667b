/*
 * Checks album export as plain text, RTF and HTML. Sample builds an album holding characters that
 * are special in RTF or HTML, and Export writes it to a temporary folder and hands back the text.
 * The tests then compare that text with stored golden files or with literal fragments. The golden
 * cases vary the origin and the per-track artists as well as the format.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "freedb/AlbumInfo.h"
#include "tests/support/FreedbFakes.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;

const fs::path kGoldenFolder = fs::path(TW_SOURCE_DIR) / "tests" / "support" / "freedb-export";

// Two tracks of 200 seconds; titles "A" and "Long title" make the Title column 10 wide.
CAlbumInfo Sample(bool compilation, int origin) {
  // Offsets are in frames, 75 to the second: 15150 - 150 = 15000 frames is 200 seconds, and the
  // end at 402 * 75 = 30150 leaves another 15000 for the second track.
  CAlbumInfo album = testsupport::MakeAlbum("Some Artist", "Some Album", {150, 15150}, 402);
  album.GetTrack(0).SetTitle("A");
  album.GetTrack(1).SetTitle("Long title");
  album.GetTrack(1).SetExtraInfo("Bonus & more");
  album.SetYear("1999");
  album.SetCategory("rock");
  album.SetExtraInfo("Recorded {live} at C:\\Hall");
  if (compilation) {
    album.GetTrack(0).SetArtist("First Guest");
    album.GetTrack(1).SetArtist("G");
  }
  album.SetOrigin(origin);
  return album;
}

std::string Export(const CAlbumInfo& album, int format) {
  TempDir dir;
  const std::string path = dir.File("album.out");
  // A failed export does not stop the helper, so the caller's comparison still runs on whatever
  // ReadFile returns.
  EXPECT_TRUE(album.Export(path.c_str(), format));
  return ReadFile(path);
}

TEST(AlbumExport, GoldenOutputs) {
  struct Case {
    const char* name;
    bool compilation;
    int origin;
  };
  const Case cases[] = {{"new", false, kOriginUnknown},
                        {"server-compilation", true, kOriginServer},
                        {"cdplayer", false, kOriginCdPlayerIni},
                        {"cdplayer-compilation", true, kOriginCdPlayerIni}};
  const std::pair<int, const char*> formats[] = {{0, "txt"}, {1, "rtf"}, {2, "html"}};
  // TW_UPDATE_GOLDEN=1 rewrites the expected files from the current output (to be reviewed).
  const bool update = std::getenv("TW_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    for (const auto& [format, extension] : formats) {
      const fs::path golden = kGoldenFolder / (std::string(c.name) + "." + extension);
      SCOPED_TRACE(golden.string());
      const std::string text = Export(Sample(c.compilation, c.origin), format);
      // In update mode the file is written before it is read back, so the comparison below checks
      // the new text against itself.
      if (update) testsupport::WriteFile(golden.string(), text);
      EXPECT_EQ(text, ReadFile(golden.string()));
    }
  }
}

TEST(AlbumExport, PlainTextColumns) {
  CAlbumInfo album = Sample(false, kOriginCdPlayerIni);
  album.GetTrack(1).SetExtraInfo("Bonus");
  // The rule is as long as the padded columns together: (2 + 1) + (10 + 1) + (10 + 1) = 25.
  const std::string text = Export(album, 7);  // any other format: plain text
  // Columns #, Title and Extra Info of widths 2, 10 and 10, each cell padded to width + 1.
  const std::string rule = std::string(25, '-') + "\r\n";
  EXPECT_EQ(text.substr(text.find("\r\n\r\n\r\n") + 6),
            rule + "#  Title      Extra Info \r\n" + rule + "01 A                     \r\n" +
                "02 Long title Bonus      \r\n");
  EXPECT_EQ(text.find("Category:"), std::string::npos);

  // Labels are padded to 30 characters, counted as characters, not bytes.
  CAlbumInfo wide;
  wide.SetArtist("\xC3\x89t\xC3\xA9");
  wide.SetTitle("Nothing");
  const std::string none = Export(wide, 0);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(none.rfind("Artist:                       \xC3\x89t\xC3\xA9\r\n", 0), 0u);
  // No tracks: the header row between two rules, no rows.
  const std::string emptyRule = std::string(33, '-') + "\r\n";
  EXPECT_EQ(none.substr(none.find("\r\n\r\n\r\n") + 6),
            emptyRule + "# Title Length Frames Extra Info \r\n" + emptyRule);
}

TEST(AlbumExport, EverythingPrintedIsEscaped) {
  CAlbumInfo album = Sample(false, kOriginUnknown);
  album.GetTrack(0).SetTitle("<script>alert(\"x\")</script>");
  album.SetDiscId("<b>");
  const std::string html = Export(album, 2);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("<TITLE>Album &lt;b&gt;</TITLE>"), std::string::npos);
  EXPECT_NE(html.find("charset=UTF-8"), std::string::npos);

  // Covers a two-byte character, the three RTF control characters and a character beyond 16 bits.
  album.GetTrack(0).SetTitle("Bj\xC3\xB6rk {live} \\ \xF0\x9F\x8E\xB5");
  album.SetDiscId("ab{c}");
  const std::string rtf = Export(album, 1);
  EXPECT_NE(rtf.find("\\ansicpg1252"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\intbl Bj\\u246?rk \\{live\\} \\\\ \\u-10180?\\u-8267?\\cell"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("\\qc ab\\{c\\}\\cf2"), std::string::npos);
  EXPECT_EQ(rtf.find("\xC3"), std::string::npos);
}

TEST(AlbumExport, Failures) {
  const CAlbumInfo album = Sample(false, kOriginUnknown);
  EXPECT_FALSE(album.Export(nullptr, 0));
  TempDir dir;
  // Export does not create missing folders.
  EXPECT_FALSE(album.Export(dir.File("no/such/folder/album.txt").c_str(), 0));
  EXPECT_FALSE(album.Export(dir.Str().c_str(), 2));  // a folder
}

}  // namespace

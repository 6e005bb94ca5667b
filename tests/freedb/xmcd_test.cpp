/*
 * Checks how xmcd entries are read into an album and written back, on text held in memory and
 * without a server. Most tests build an entry from Header and some key lines, pass it through
 * Parse and look at the resulting CAlbumInfo. ExpectRoundTrip goes further: it writes the album
 * out, parses that text again and compares descriptions of the two albums. Other tests call the
 * writer, the splitting of long values and the splitting of compilation titles directly, to pin
 * down exact output and limits.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "freedb/AlbumSource.h"
#include "tests/support/FreedbFakes.h"

namespace {

using testsupport::Describe;
using testsupport::RecordingLogWindow;
using testsupport::TextAlbumSource;

// The entry a freedb server was loaded with, as stored in its database.
const char kStoredEntry[] =
    "# xmcd\n"
    "#\n"
    "# Track frame offsets:\n"
    "#\t150\n"
    "#\t18901\n"
    "#\t40263\n"
    "#\n"
    "# Disc length: 820 seconds\n"
    "#\n"
    "# Revision: 0\n"
    "# Submitted via: handmade 1.0\n"
    "#\n"
    "DISCID=19033203\n"
    "DTITLE=Test Artist / Test \xC3\x81lbum\n"
    "DYEAR=1999\n"
    "DGENRE=Rock\n"
    "TTITLE0=First\n"
    "TTITLE1=Second\n"
    "TTITLE2=Third\n"
    "EXTD=\n"
    "EXTT0=\n"
    "EXTT1=\n"
    "EXTT2=\n"
    "PLAYORDER=\n";

// The same entry as the server sends it for "cddb read rock 19033203", up to its terminating
// line (the server adds its own comment and leaves out DYEAR and DGENRE at level 1).
const char kServerReply[] =
    "# xmcd\r\n"
    "#\r\n"
    "# Track frame offsets:\r\n"
    "#\t150\r\n"
    "#\t18901\r\n"
    "#\t40263\r\n"
    "#\r\n"
    "# Disc length: 820 seconds\r\n"
    "#\r\n"
    "# Revision: 0\r\n"
    "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.\r\n"
    "# Submitted via: handmade 1.0\r\n"
    "#\r\n"
    "DISCID=19033203\r\n"
    "DTITLE=Test Artist / Test \xC3\x81lbum\r\n"
    "TTITLE0=First\r\n"
    "TTITLE1=Second\r\n"
    "TTITLE2=Third\r\n"
    "EXTD=\r\n"
    "EXTT0=\r\n"
    "EXTT1=\r\n"
    "EXTT2=\r\n"
    "PLAYORDER=\r\n"
    ".\r\n";

// Each offset stands for one track, so an empty list makes an entry without tracks.
std::string Header(const std::vector<int>& frames, int length) {
  std::string s = "# xmcd\n#\n# Track frame offsets:\n";
  for (int f : frames) s += "#\t" + std::to_string(f) + "\n";
  // The bare "#" ends the offset block. A length that follows the offsets directly would end the
  // block but not be read.
  s += "#\n# Disc length: " + std::to_string(length) + " seconds\n#\n";
  return s;
}

// Returns the album even if parsing failed, so tests interested in failure must pass a result
// pointer. With dot set, the entry is complete only with its terminating "." line.
CAlbumInfo Parse(const std::string& text, bool* result = nullptr, bool dot = false) {
  TextAlbumSource source(text, dot);
  CAlbumInfo album;
  const bool ok = source.ParseXmcd(album);
  if (result) *result = ok;
  return album;
}

// Splits at line feeds only, so a carriage return would stay visible in the line. The line feed at
// the very end adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Parses, writes back and parses again: the two albums must be equal.
void ExpectRoundTrip(const std::string& text) {
  // An ASSERT in this helper leaves the helper but not the calling test, which goes on with its
  // next entry.
  bool ok = false;
  const CAlbumInfo first = Parse(text, &ok);
  ASSERT_TRUE(ok);
  TextAlbumSource writer;
  std::string written;
  ASSERT_TRUE(writer.WriteXmcd(written, first));
  // The limit covers key, "=" and value together, without the line feed.
  for (const std::string& line : Lines(written)) EXPECT_LE(line.size(), kXmcdMaxLine) << line;
  bool again = false;
  const CAlbumInfo second = Parse(written, &again);
  EXPECT_TRUE(again);
  // Albums are compared, not texts: the writer may order, escape and break lines differently from
  // the input as long as the meaning stays.
  EXPECT_EQ(Describe(second), Describe(first)) << written;
}

TEST(Xmcd, FixtureEntriesParse) {
  bool ok = false;
  CAlbumInfo stored = Parse(kStoredEntry, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(stored.GetArtist(), "Test Artist");
  EXPECT_EQ(stored.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(stored.GetYear(), "1999");
  EXPECT_EQ(stored.GetDiscLength(), 820);
  ASSERT_EQ(stored.GetTrackCount(), 3);
  EXPECT_EQ(stored.TrackAt(1).GetStartFrame(), 18901);
  EXPECT_EQ(stored.TrackAt(2).GetTitle(), "Third");
  EXPECT_FALSE(stored.IsCompilation());
  // The ids of the entry and of the tracks agree.
  stored.SetDiscId("");
  // The id also follows from the tracks: starts at 2, 252 and 536 seconds give the digit sum 25
  // (hex 19), 818 seconds of playing time give 0332, and three tracks give 03.
  EXPECT_EQ(stored.GetDiscId(), "19033203");

  // This text has CR LF line ends. The exact title below shows that no carriage return remains in
  // the value.
  TextAlbumSource server(kServerReply, true);
  CAlbumInfo read;
  EXPECT_TRUE(server.ParseXmcd(read));
  EXPECT_EQ(read.GetTitle(), "Test \xC3\x81lbum");
  EXPECT_EQ(read.GetTrackCount(), 3);

  ExpectRoundTrip(kStoredEntry);
  // Parsed here without demanding the terminating line, which must then do no harm.
  ExpectRoundTrip(kServerReply);
}

TEST(Xmcd, TrickyEntriesRoundTrip) {
  const std::string extd300(300, 'e');
  struct Case {
    const char* name;
    std::string text;
  };
  // The checks after the loop pick cases by position, and 4 to 9 run parallel to the list of
  // delimiters. Add new cases at the end or adjust those numbers.
  const std::vector<Case> cases = {
      {"continued DTITLE", Header({150, 2000}, 60) +
                               "DTITLE=Various / Hits\nDTITLE= Vol. 2\nTTITLE0=a\nTTITLE1=b\n"},
      {"continued TTITLE", Header({150}, 60) + "DTITLE=A / B\nTTITLE0=Long ti\nTTITLE0=tle\n"},
      {"escapes", Header({150, 2000, 4000}, 90) +
                      "DTITLE=A / B\nTTITLE0=back\\\\nslash\nTTITLE1=line\\nbreak\n"
                      "TTITLE2=tab\\there \\x kept\nEXTD=one\\ntwo\\\\\n"},
      {"300-character EXTD", Header({150}, 60) + "DTITLE=A / B\nTTITLE0=x\nEXTD=" +
                                 extd300.substr(0, 245) + "\nEXTD=" + extd300.substr(245) + "\n"},
      {"compilation / spaced", Header({150, 2000}, 60) +
                                   "DTITLE=Various / Mix\nTTITLE0=A / x\nTTITLE1=B / y\n"},
      {"compilation /", Header({150, 2000}, 60) + "DTITLE=V / M\nTTITLE0=A/x\nTTITLE1=B/y\n"},
      {"compilation --", Header({150, 2000}, 60) + "DTITLE=V / M\nTTITLE0=A -- x\nTTITLE1=B--y\n"},
      {"compilation -", Header({150, 2000}, 60) + "DTITLE=V / M\nTTITLE0=A - x\nTTITLE1=B - y\n"},
      {"compilation =", Header({150, 2000}, 60) + "DTITLE=V / M\nTTITLE0=A = x\nTTITLE1=B=y\n"},
      {"compilation _", Header({150, 2000}, 60) + "DTITLE=V / M\nTTITLE0=A_x\nTTITLE1=B _ y\n"},
      {"TTITLE12", Header({150, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 600) +
                       "DTITLE=A / B\nTTITLE12=twelve\nTTITLE123=more\nEXTT12=x\n"},
      {"UTF-8 and same artist and title", Header({150}, 60) +
                                              "DTITLE=Bj\xC3\xB6rk\nTTITLE0=J\xC3\xB3ga\n"
                                              "EXTD=" + std::string(200, 'a') + "\xE2\x82\xAC" +
                                              std::string(200, 'b') + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRoundTrip(c.text);
  }

  // Repeated keys are joined without adding a blank. The one before "Vol. 2" comes from the second
  // line itself.
  const CAlbumInfo hits = Parse(cases[0].text);
  EXPECT_EQ(hits.GetArtist(), "Various");
  EXPECT_EQ(hits.GetTitle(), "Hits Vol. 2");
  EXPECT_EQ(Parse(cases[1].text).TrackAt(0).GetTitle(), "Long title");
  const CAlbumInfo escapes = Parse(cases[2].text);
  // The file holds two backslashes and an n. The pair is one escaped backslash, so the n after it
  // is a plain letter and not part of a line break.
  EXPECT_EQ(escapes.TrackAt(0).GetTitle(), "back\\nslash");
  EXPECT_EQ(escapes.TrackAt(1).GetTitle(), "line\nbreak");
  // An escape that is not known, here \x, keeps its backslash.
  EXPECT_EQ(escapes.TrackAt(2).GetTitle(), "tab\there \\x kept");
  EXPECT_EQ(escapes.GetExtraInfo(), "one\ntwo\\");
  EXPECT_EQ(Parse(cases[3].text).GetExtraInfo(), extd300);
  const char* const delimiters[] = {" / ", "/", "--", "-", "=", "_"};
  // The delimiter is reported in its bare form and the parts are trimmed, whether or not blanks
  // stood around it. "A -- x" also contains "-", so the expected "--" shows that the longer one is
  // preferred.
  for (size_t i = 0; i < 6; ++i) {
    const CAlbumInfo comp = Parse(cases[4 + i].text);
    SCOPED_TRACE(delimiters[i]);
    EXPECT_TRUE(comp.IsCompilation());
    EXPECT_EQ(comp.GetCompilationDelimiter(), delimiters[i]);
    EXPECT_EQ(comp.TrackAt(0).GetArtist(), "A");
    EXPECT_EQ(comp.TrackAt(0).GetTitle(), "x");
    EXPECT_EQ(comp.TrackAt(1).GetArtist(), "B");
    EXPECT_EQ(comp.TrackAt(1).GetTitle(), "y");
  }
  const CAlbumInfo twelve = Parse(cases[10].text);
  ASSERT_EQ(twelve.GetTrackCount(), 13);
  // At most two digits are read as the track number, so TTITLE123 continues the title of track 12:
  // "twelve" and "more" are joined.
  EXPECT_EQ(twelve.TrackAt(12).GetTitle(), "twelvemore");
  EXPECT_EQ(twelve.TrackAt(12).GetExtraInfo(), "x");
  const CAlbumInfo same = Parse(cases[11].text);
  // A DTITLE without a delimiter serves as both artist and title.
  EXPECT_EQ(same.GetArtist(), "Bj\xC3\xB6rk");
  EXPECT_EQ(same.GetTitle(), "Bj\xC3\xB6rk");
}

// One delimiter has to split all titles. Here "-" fits the first track and "/" the second, so
// neither counts and the titles stay whole.
TEST(Xmcd, MixedDelimitersLeaveANormalAlbum) {
  const CAlbumInfo album = Parse(Header({150, 2000}, 60) + "DTITLE=A / B\nTTITLE0=A - x\nTTITLE1=B / y\n");
  EXPECT_FALSE(album.IsCompilation());
  EXPECT_EQ(album.TrackAt(0).GetTitle(), "A - x");
}

TEST(Xmcd, WriterLayout) {
  CAlbumInfo album = testsupport::MakeAlbum("Artist", "Title", {150, 18901}, 820);
  album.SetYear("1999");
  album.SetCategory("rock");
  // The tab is written as \t, and carriage return with line feed together as a single \n.
  album.SetExtraInfo("x\ty\r\nz");
  album.GetTrack(1).SetExtraInfo("note");
  TextAlbumSource source;
  std::string out;
  ASSERT_TRUE(source.WriteXmcd(out, album));
  std::vector<std::string> lines = Lines(out);
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[11].rfind("# Submitted via: ", 0), 0u);
  // What follows the prefix in this line is not fixed here, so the line is checked by its start
  // and then taken out before the rest is compared as a whole.
  lines.erase(lines.begin() + 11);
  const std::vector<std::string> expected = {
      "# xmcd", "#", "#", "# Track frame offsets:", "#\t150", "#\t18901", "#", "#",
      "# Disc length: 820 seconds", "#", "# Revision: 0", "DISCID=" + album.GetDiscId(),
      "DTITLE=Artist / Title", "DYEAR=1999", "DGENRE=rock", "TTITLE0=Track 1", "TTITLE1=Track 2",
      "EXTD=x\\ty\\nz", "EXTT0=", "EXTT1=note", "PLAYORDER="};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(out.find('\r'), std::string::npos);

  // An artist on a single track is enough for every title to be written as "artist / title". The
  // other track has no artist, so its value begins with the delimiter.
  album.GetTrack(0).SetArtist("Someone");
  ASSERT_TRUE(source.WriteXmcd(out, album));
  EXPECT_NE(out.find("\nTTITLE0=Someone / Track 1\n"), std::string::npos);
  EXPECT_NE(out.find("\nTTITLE1= / Track 2\n"), std::string::npos);
}

TEST(Xmcd, LongValuesAreCutWithoutSplittingEscapesOrCharacters) {
  std::string out;
  // A line holds 250 characters: "EXTD=" takes 5 and leaves 245 for the value, and the remaining
  // 55 go to a second line with the same key.
  CAlbumSource::WriteXmcdKey(out, "EXTD", std::string(300, 'e').c_str());
  EXPECT_EQ(out, "EXTD=" + std::string(245, 'e') + "\nEXTD=" + std::string(55, 'e') + "\n");

  // A backslash pair that would straddle the cut moves to the next line whole.
  out.clear();
  // The single backslash is written as two. After 5 + 244 = 249 characters the pair would end at
  // 251, so the first line stays one short.
  CAlbumSource::WriteXmcdKey(out, "EXTD", (std::string(244, 'a') + "\\" + std::string(20, 'b')).c_str());
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "EXTD=" + std::string(244, 'a'));
  EXPECT_EQ(lines[1], "EXTD=\\\\" + std::string(20, 'b'));

  // So does a character of several bytes.
  out.clear();
  const std::string euro = "\xE2\x82\xAC";
  // The longer key takes 8 characters, so 240 letters reach 248, and the three bytes of the next
  // character would end at 251.
  CAlbumSource::WriteXmcdKey(out, "TTITLE7", (std::string(240, 'a') + euro + euro + "z" + std::string(10, 'c')).c_str());
  lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TTITLE7=" + std::string(240, 'a'));
  EXPECT_EQ(lines[1], "TTITLE7=" + euro + euro + "z" + std::string(10, 'c'));

  out.clear();
  // Without a key or a value nothing is written, not even an empty line.
  CAlbumSource::WriteXmcdKey(out, nullptr, "x");
  CAlbumSource::WriteXmcdKey(out, "K", nullptr);
  EXPECT_EQ(out, "");
}

TEST(Xmcd, ParserEdges) {
  bool ok = true;
  // A disc length inside the offset block ends the block and is not read.
  CAlbumInfo album = Parse("# xmcd\n# Track frame offsets:\n#\t150\n# Disc length: 99 seconds\n", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(album.GetTrackCount(), 1);
  EXPECT_EQ(album.GetDiscLength(), 0);

  Parse("#\n# Track frame offsets:\n#\t150\n#\nDTITLE=A / B\nTTITLE0=x\n", &ok);
  EXPECT_FALSE(ok);  // no "# xmcd"

  // A known key without "=" makes the whole entry invalid; it is not skipped.
  Parse(Header({150}, 60) + "DYEAR\nDTITLE=A / B\n", &ok);
  EXPECT_FALSE(ok);
  Parse(Header({150}, 60) + "TTITLE0 broken\n", &ok);
  EXPECT_FALSE(ok);

  // The next entry of a multi-entry file ends this one.
  album = Parse(Header({150}, 60) + "DTITLE=A / B\n#FILENAME=00000001\nDTITLE=other\n", &ok);
  EXPECT_TRUE(ok);
  // Had the parser read on, the second DTITLE would have been joined to the first, as repeated
  // keys are.
  EXPECT_EQ(album.GetTitle(), "B");

  // More offsets than a disc can hold are capped at 99 tracks; so are track numbers.
  std::vector<int> frames;
  for (int i = 0; i < 150; ++i) frames.push_back(150 + i * 100);
  // Tracks count from 0, so TTITLE98 belongs to the last of 99 tracks. TTITLE99 lies beyond it and
  // is ignored without failing the entry.
  album = Parse(Header(frames, 9000) + "DTITLE=A / B\nTTITLE99=x\nTTITLE98=last\n", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(album.GetTrackCount(), kXmcdMaxTracks);
  EXPECT_EQ(album.TrackAt(98).GetTitle(), "last");
}

TEST(Xmcd, ServerEntriesNeedTheirTerminatingLine) {
  std::string cut = kServerReply;
  // Cuts off the PLAYORDER line and the "." after it, as if the connection had ended early.
  cut.resize(cut.find("PLAYORDER"));
  bool ok = true;
  Parse(cut, &ok, true);
  EXPECT_FALSE(ok);
  // The terminating line ends the entry; what follows stays unread.
  TextAlbumSource source(std::string(kServerReply) + "210 next answer\r\n", true);
  CAlbumInfo album;
  EXPECT_TRUE(source.ParseXmcd(album));
  // The next answer must still be there for whoever reads from the same connection afterwards.
  EXPECT_EQ(source.LinesLeft(), 1u);
}

TEST(Xmcd, CompilationFoundByAFallbackDelimiterIsLogged) {
  // Declared before the source, so that it outlives the pointer the source is given.
  RecordingLogWindow log;
  TextAlbumSource source(Header({150, 2000}, 60) + "DISCID=0a00b002\nDTITLE=V / M\nTTITLE0=A - x\nTTITLE1=B - y\n");
  source.SetLogSink(&log);
  CAlbumInfo album;
  album.SetDiscId("a00b002");
  ASSERT_TRUE(source.ParseXmcd(album));
  // The message shows the id as set on the album above, without the leading zero of the DISCID
  // line.
  const std::vector<std::string> expected = {
      "[INF]     Album a00b002 is parsed as compilation with delimiter '-'"};
  EXPECT_EQ(log.Lines(), expected);

  // With " / ", the usual delimiter, the album becomes a compilation without a message.
  RecordingLogWindow quiet;
  TextAlbumSource plain(Header({150}, 60) + "DTITLE=V / M\nTTITLE0=A / x\n");
  plain.SetLogSink(&quiet);
  CAlbumInfo other;
  ASSERT_TRUE(plain.ParseXmcd(other));
  EXPECT_TRUE(other.IsCompilation());
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(SplitCompilation, RulesOfTheSplit) {
  TextAlbumSource source;
  // No tracks: nothing to split, so no compilation, whatever the delimiter.
  for (const char* delimiter : {" / ", "-"}) {
    SCOPED_TRACE(delimiter);
    CAlbumInfo album;
    EXPECT_FALSE(source.SplitCompilation(album, delimiter));
    EXPECT_FALSE(album.IsCompilation());
    EXPECT_EQ(album.GetCompilationDelimiter(), "");
  }
  // Nor is an entry without tracks, read through the parser.
  const CAlbumInfo empty = Parse(Header({}, 60) + "DISCID=00003c00\nDTITLE=V / M\n");
  EXPECT_EQ(empty.GetTrackCount(), 0);
  EXPECT_FALSE(empty.IsCompilation());

  CAlbumInfo two;
  // GetTrack creates the tracks of this still empty album. The title is split at its first "-" and
  // both parts are trimmed, so the second "-" stays in "x - y".
  two.GetTrack(0).SetTitle("  A  -  x - y ");
  two.GetTrack(1).SetTitle("B-y");
  EXPECT_FALSE(source.SplitCompilation(two, " / "));
  // A delimiter that does not fit leaves the album as it was, so another can be tried on the same
  // titles.
  EXPECT_FALSE(two.IsCompilation());
  EXPECT_TRUE(source.SplitCompilation(two, "-"));
  EXPECT_EQ(two.TrackAt(0).GetArtist(), "A");
  EXPECT_EQ(two.TrackAt(0).GetTitle(), "x - y");
  EXPECT_FALSE(two.TrackAt(0).HasConflict());
  EXPECT_EQ(two.GetCompilationDelimiter(), "-");
}

}  // namespace

/*
 * Checks disc ids, track lengths and text rules of an album against hand-worked values and two
 * independent sources. Tables of contents from Tocs() become albums through AlbumOf, and their ids
 * must match both ReferenceDiscId and libdiscid. The remaining tests fix the state rules: an id is
 * stored once computed, some texts stay hidden until the album is valid, and a track takes its end
 * from its owner. Start frames count 75 to the second, while disc length is given in whole
 * seconds.
 */
#include "freedb/AlbumInfo.h"

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/FreedbFakes.h"

namespace {

// One disc as plain numbers, independent of the album classes. At 75 frames a second, a first
// track at frame 150 starts at second 2. At least one frame is required, since ReferenceDiscId
// reads frames[0].
struct Toc {
  const char* name;
  std::vector<int> frames;  // track start frames, lead-in included
  int leadOut;              // lead-out frame
};

// The published freedb rule, written out on its own from the table of contents.
uint32_t ReferenceDiscId(const Toc& toc) {
  // Adds the decimal digits, so 252 seconds gives 2 + 5 + 2 = 9.
  const auto digitSum = [](uint32_t n) {
    uint32_t sum = 0;
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
  };
  uint32_t n = 0;
  for (int frame : toc.frames) n += digitSum(static_cast<uint32_t>(frame) / 75);
  // Both times are cut to whole seconds before the subtraction. A start at 182 and a lead-out at
  // 450 give 6 - 2 = 4, whereas cutting the difference of 268 frames would give 3.
  const uint32_t t = static_cast<uint32_t>(toc.leadOut) / 75 - static_cast<uint32_t>(toc.frames[0]) / 75;
  // Checksum in the top byte, playing time in the middle, track count in the low byte. For starts
  // 150, 18901 and 40263 the seconds are 2, 252 and 536, with digit sums 2 + 9 + 14 = 25 (0x19). A
  // lead-out at second 820 leaves 818 (0x332), so the id is 19033203.
  return ((n % 0xff) << 24) | (t << 8) | static_cast<uint32_t>(toc.frames.size());
}

// Asking for a track that does not exist yet creates it, so the loop also sets the track count.
// The disc length drops the odd frames of the lead-out, just as the reference rule does.
CAlbumInfo AlbumOf(const Toc& toc) {
  CAlbumInfo album;
  for (size_t i = 0; i < toc.frames.size(); ++i)
    album.GetTrack(static_cast<int>(i)).SetStartFrame(toc.frames[i]);
  album.SetDiscLength(toc.leadOut / 75);
  return album;
}

std::vector<Toc> Tocs() {
  std::vector<Toc> tocs;
  tocs.push_back({"three tracks of the server fixture", {150, 18901, 40263}, 820 * 75});
  tocs.push_back({"one track", {150}, 150 + 75 * 2710});
  // The 33 odd frames must vanish: the lead-out at 483 falls in second 6, which leaves a playing
  // time of 4.
  tocs.push_back({"one track, short", {150}, 150 + 75 * 4 + 33});
  // Audio tracks and a data track of an enhanced CD, the data track after the usual gap.
  tocs.push_back({"data track last", {150, 22000, 51234, 80310, 80310 + 11400 + 6750}, 170000});
  tocs.push_back({"data track first", {150, 48000, 70321}, 99999});
  tocs.push_back({"over an hour", {150, 60000, 120000, 180000, 240000, 300000}, 74 * 60 * 75 + 1234});
  // Neither end lies on a whole second: 182 is second 2 and 32 frames, and the lead-out is second
  // 4798 and 70 frames.
  tocs.push_back({"eighty minutes", {182, 150000, 300000}, 79 * 60 * 75 + 58 * 75 + 70});
  // The one table here whose digit sums pass 255, so it alone shows whether the checksum is
  // reduced modulo 255. Uneven track lengths, growing by 13 frames each, vary the seconds.
  Toc many{"99 tracks", {}, 0};
  int frame = 150;
  for (int i = 0; i < 99; ++i) {
    many.frames.push_back(frame);
    frame += 75 * 40 + i * 13;
  }
  many.leadOut = frame;
  tocs.push_back(many);
  return tocs;
}

TEST(DiscId, EqualsTheFreedbRuleForEveryTableOfContents) {
  for (const Toc& toc : Tocs()) {
    SCOPED_TRACE(toc.name);
    const CAlbumInfo album = AlbumOf(toc);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", ReferenceDiscId(toc));
    EXPECT_EQ(album.GetDiscId(), expected);
    // The number is checked apart from its text, so a formatting error and an arithmetic error can
    // be told apart.
    EXPECT_EQ(album.ComputeDiscIdValue(), ReferenceDiscId(toc));
  }
}

TEST(DiscId, AgreesWithLibdiscid) {
  std::vector<Toc> tocs = Tocs();
  // Checksum bytes below 0x10: the ids that start with a zero.
  tocs.push_back({"leading zero", {19 * 75}, 100 * 75});
  // Seconds 2 and 12 give 2 + 3 = 5, and the playing time is 198 (0xc6), hence 0500c602.
  tocs.push_back({"leading zero, two tracks", {150, 12 * 75}, 200 * 75});
  int compared = 0;
  for (const Toc& toc : tocs) {
    SCOPED_TRACE(toc.name);
    // libdiscid wants the lead-out in element 0 and track n in element n, which is why the starts
    // are stored one place further on.
    int offsets[100] = {toc.leadOut};
    for (size_t i = 0; i < toc.frames.size() && i < 99; ++i) offsets[i + 1] = toc.frames[i];
    DiscId* disc = discid_new();
    // Tables that libdiscid refuses (more than 99 tracks, beyond its length limit) are skipped.
    if (toc.frames.size() <= 99 &&
        discid_put(disc, 1, static_cast<int>(toc.frames.size()), offsets) != 0) {
      // The returned text belongs to the disc handle, so the comparison has to come before
      // discid_free.
      EXPECT_EQ(AlbumOf(toc).GetDiscId(), discid_get_freedb_id(disc));
      ++compared;
    }
    discid_free(disc);
  }
  // Without this the test would pass even if libdiscid refused every table.
  EXPECT_GE(compared, 3);
}

TEST(DiscId, KnownIdsAndTheirText) {
  // The entry the fixture server was loaded with.
  EXPECT_EQ(AlbumOf({"", {150, 18901, 40263}, 820 * 75}).GetDiscId(), "19033203");
  // Checksum byte 0x0a: the leading zero stays, as servers and every other client write it.
  const CAlbumInfo leadingZero = AlbumOf({"", {19 * 75}, 100 * 75});
  EXPECT_EQ(leadingZero.GetDiscId(), "0a005101");
  // A total above 16 bits reaches the checksum byte, as the published rule does.
  const CAlbumInfo huge = AlbumOf({"", {150}, 70000 * 75});
  // 69998 is 0x1116e, whose top bit lands on the lowest bit of the checksum byte: 2 becomes 3 and
  // the id reads 03116e01. Masking the time to 16 bits would break this.
  EXPECT_EQ(huge.ComputeDiscIdValue(), ((2u % 255) << 24) | (69998u << 8) | 1u);
}

TEST(DiscId, FullAndShortForms) {
  struct Case {
    const char* text;
    const char* full;
    const char* shortForm;
  };
  // The full form pads with zeros to eight digits, the short form strips leading zeros but keeps a
  // lone "0", and both turn to lower case. Text that is not hexadecimal, or is longer than eight
  // digits, comes back unchanged from both.
  const Case cases[] = {
      {"200b401", "0200b401", "200b401"}, {"0200b401", "0200b401", "200b401"},
      {"19033203", "19033203", "19033203"}, {"ABC", "00000abc", "abc"},
      {"0", "00000000", "0"},             {"xyz", "xyz", "xyz"},
      {"123456789", "123456789", "123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FullDiscId(c.text), c.full);
    EXPECT_EQ(ShortDiscId(c.text), c.shortForm);
  }
}

TEST(DiscId, IsComputedOnceAndOnlyWithTracks) {
  CAlbumInfo empty;
  EXPECT_EQ(empty.GetDiscId(), "");
  EXPECT_EQ(empty.GetYear(), "");

  CAlbumInfo album = AlbumOf({"", {150, 18901, 40263}, 820 * 75});
  EXPECT_EQ(album.GetDiscId(), "19033203");
  // Second 266 in place of 252 would raise the digit sum to 30, so a fresh computation would give
  // 1e033203.
  album.GetTrack(1).SetStartFrame(20000);  // the stored id stays until replaced
  EXPECT_EQ(album.GetDiscId(), "19033203");
  album.SetDiscId("abc");
  EXPECT_EQ(album.GetDiscId(), "abc");
  album.Clear();
  EXPECT_EQ(album.GetDiscId(), "");
}

TEST(AlbumTrack, LengthsAndTexts) {
  CAlbumInfo album;
  // Asking for index 5 on an empty album creates tracks 0 to 5. The new ones have start frame -1,
  // meaning not set, and must report zero length instead of calculating with it.
  CAlbumTrack& sixth = album.GetTrack(5);
  ASSERT_EQ(album.GetTrackCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(album.TrackAt(i).GetIndex(), i);
    EXPECT_EQ(album.TrackAt(i).GetStartFrame(), -1);
    EXPECT_EQ(album.TrackAt(i).GetLengthFrames(), 0u);
    EXPECT_EQ(album.TrackAt(i).GetLengthText(), "00:00");
  }
  EXPECT_EQ(sixth.GetOwner(), &album);

  CAlbumInfo disc;
  disc.GetTrack(0).SetStartFrame(150);
  disc.GetTrack(1).SetStartFrame(150 + 3725 * 75);
  // The first track ends where the second starts, after 3725 seconds or 01:02:05. The last one
  // ends at the disc length of 3786 seconds, which leaves 59. Hours appear in the text only when
  // there are some.
  disc.SetDiscLength(2 + 3725 + 59);
  EXPECT_EQ(disc.TrackAt(0).GetEndFrame(), 150u + 3725 * 75);
  EXPECT_EQ(disc.TrackAt(0).GetLengthText(), "01:02:05");
  EXPECT_EQ(disc.TrackAt(1).GetEndFrame(), (2u + 3725 + 59) * 75);
  EXPECT_EQ(disc.TrackAt(1).GetLengthText(), "00:59");
  EXPECT_EQ(disc.GetLengthText(), "01:03:06");

  // With no owner there is neither a next track nor a disc length to take the end from, so the end
  // is 0.
  CAlbumTrack loose(nullptr, 0);
  loose.SetStartFrame(100);
  EXPECT_EQ(loose.GetEndFrame(), 0u);
}

TEST(AlbumTrack, ConflictRules) {
  struct Case {
    const char* before;
    const char* text;
    bool append;
    const char* after;
    bool conflict;
  };
  // Only replacing a non-empty text with a different one counts as a conflict; filling an empty
  // text, repeating the same one or appending does not. In the null row `after` holds for the
  // title, which is emptied, while the extra info keeps its old text.
  const Case cases[] = {
      {"B", "A", false, "A", true},   {"", "A", false, "A", false},
      {"A", "A", false, "A", false},  {"Part ", "two", true, "Part two", false},
      {"B", nullptr, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " <- " + (c.text ? c.text : "(null)"));
    CAlbumInfo album;
    CAlbumTrack& t = album.GetTrack(0);
    t.SetTitle(c.before);
    // Clears whatever the setup call left, so that the flag tells about the second call alone.
    t.ClearConflict();
    t.SetTitle(c.text, c.append);
    EXPECT_EQ(t.GetTitle(), c.after);
    EXPECT_EQ(t.HasConflict(), c.conflict);

    CAlbumTrack& u = album.GetTrack(1);
    u.SetExtraInfo(c.before);
    u.ClearConflict();
    u.SetExtraInfo(c.text, c.append);
    EXPECT_EQ(u.GetExtraInfo(), c.text ? c.after : c.before);  // null changes nothing
    EXPECT_EQ(u.HasConflict(), c.conflict);
  }

  CAlbumInfo album;
  CAlbumTrack& t = album.GetTrack(0);
  t.SetArtist("X");
  // Giving a single track its own artist is enough to make the album a compilation.
  EXPECT_TRUE(album.IsCompilation());
  EXPECT_FALSE(t.HasConflict());
  t.SetArtist("Y");
  EXPECT_TRUE(t.HasConflict());
  t.SetArtist(nullptr);
  EXPECT_EQ(t.GetArtist(), "");
}

TEST(AlbumInfo, ValidityGatesTheTexts) {
  CAlbumInfo album;
  album.SetYear("1999");
  album.SetExtraInfo("notes");
  album.SetDiscId("19033203");
  album.GetTrack(0);
  EXPECT_FALSE(album.IsValid());
  // The year and notes are stored but read as empty until the album is valid, while the disc id is
  // readable at once. A null title is refused and validates nothing; the category then does, and
  // the earlier values appear.
  EXPECT_EQ(album.GetYear(), "");
  EXPECT_EQ(album.GetExtraInfo(), "");
  EXPECT_EQ(album.GetDiscId(), "19033203");
  EXPECT_FALSE(album.SetTitle(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(album.IsValid());
  EXPECT_TRUE(album.SetCategory("rock"));
  EXPECT_TRUE(album.IsValid());
  EXPECT_EQ(album.GetYear(), "1999");
  EXPECT_EQ(album.GetExtraInfo(), "notes");
}

TEST(AlbumInfo, AssignCopiesAllButDelimiterAndOwnsItsTracks) {
  CAlbumInfo source = testsupport::MakeAlbum("A", "T", {150, 9000}, 300);
  source.SetCategory("rock");
  source.SetYear("2001");
  source.SetOrigin(kOriginServer);
  source.SetEditedFlag(1);
  source.SetSecondFlag(1);
  source.SetSeventhText("seven");
  source.SetCompilationDelimiter(" / ");
  source.GetTrack(0).SetArtist("X");

  CAlbumInfo target;
  // A delimiter differing from the source's shows that Assign leaves the target's own in place.
  // Clear, further down, does empty it.
  target.SetCompilationDelimiter("-");
  target.Assign(source);
  EXPECT_EQ(testsupport::Describe(target), testsupport::Describe(source));
  EXPECT_EQ(target.GetCompilationDelimiter(), "-");
  EXPECT_EQ(target.GetOrigin(), kOriginServer);
  EXPECT_EQ(target.GetEditedFlag(), 1);
  EXPECT_EQ(target.GetSecondFlag(), 1);
  EXPECT_EQ(target.GetSeventhText(), "seven");
  // Copied tracks must point to the new album; with the old owner they would take their end from
  // the source's disc length.
  for (int i = 0; i < target.GetTrackCount(); ++i) EXPECT_EQ(target.TrackAt(i).GetOwner(), &target);
  // The copy's last track ends at the copy's own disc length.
  target.SetDiscLength(400);
  EXPECT_EQ(target.TrackAt(1).GetEndFrame(), 400u * 75);
  EXPECT_EQ(source.TrackAt(1).GetEndFrame(), 300u * 75);

  target.Clear();
  EXPECT_EQ(target.GetTrackCount(), 0);
  EXPECT_FALSE(target.IsValid());
  EXPECT_EQ(target.GetOrigin(), kOriginUnknown);
  EXPECT_EQ(target.GetCompilationDelimiter(), "");
}

TEST(AlbumInfo, WrongAlbumIsAValidConstPlaceholder) {
  EXPECT_EQ(theWrongAlbum.GetTitle(), "WRONG ALBUM");
  EXPECT_TRUE(theWrongAlbum.IsValid());
  EXPECT_EQ(theWrongAlbum.GetTrackCount(), 0);
  EXPECT_TRUE(IsWrongAlbum(theWrongAlbum));
  // Being the placeholder belongs to that one object, so even a copy made from it is an ordinary
  // album.
  CAlbumInfo copy(theWrongAlbum);
  EXPECT_FALSE(IsWrongAlbum(copy));
}

TEST(AlbumInfo, DiscIdShape) {
  // One to eight hexadecimal digits in either case; signs, prefixes, spaces and path characters
  // are refused.
  for (const char* ok : {"0", "a", "19033203", "ABCDEF01", "a005101"}) EXPECT_TRUE(IsValidDiscId(ok)) << ok;
  for (const char* bad : {"", "123456789", "1903320g", "../x", "ab cd", "-1", "0x12"})
    EXPECT_FALSE(IsValidDiscId(bad)) << bad;
}

}  // namespace

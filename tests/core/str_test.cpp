/*
 * Pins the observable behaviour of CStr: when copies share a buffer and when they part, how
 * capacity is rounded and kept, what each reading and changing call returns at its limits, and
 * what the formatter prints. Results mostly go through ExpectText, which checks text, length and
 * capacity together, while formatter output comes from F and, where the C library is the
 * reference, is compared with Printf. Buffer reuse is shown by comparing GetText() pointers taken
 * before and after a call, and sharing by SharesWith and IsSharedEmpty. Later tests cover the
 * block pool, the misuse that ends the process, and strings copied and changed on several threads.
 */
#include "core/Str.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Formats into a fresh empty string through AppendFormatV, so the tables below test the formatter
// without any earlier text or capacity playing a part. The variadic arguments are not converted:
// what is passed must have the size the formatter reads for that conversion.
CStr F(const char* format, ...) {
  CStr s;
  va_list args;
  va_start(args, format);
  s.AppendFormatV(format, args);
  va_end(args);
  return s;
}

// The C library's own result, for conversions whose exact form is left to the platform or is too
// long to write out. Output beyond 1023 characters is cut, so a longer reference would need a
// larger buffer.
std::string Printf(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The text is terminated exactly at its length.
void ExpectText(const CStr& s, const std::string& expected) {
  EXPECT_EQ(s.ToStdString(), expected);
  // strlen stops at the first NUL, so this fails both for a missing terminator and for a NUL
  // inside the counted length.
  EXPECT_EQ(std::strlen(s.GetText()), static_cast<size_t>(s.GetLength())) << expected;
  EXPECT_LE(s.GetLength(), s.GetCapacity());
}

// ---- Construction, sharing, assignment ----

TEST(StrTest, EmptyConstructionSharesTheStaticEmptyHeader) {
  // Null, an empty text and a zero length all lead to the same static header, so an empty string
  // costs no buffer. The last check compares two separately built empties to show that the header
  // is one and the same.
  EXPECT_TRUE(CStr().IsSharedEmpty());
  EXPECT_TRUE(CStr("").IsSharedEmpty());
  EXPECT_TRUE(CStr(static_cast<const char*>(nullptr)).IsSharedEmpty());
  EXPECT_TRUE(CStr(std::string()).IsSharedEmpty());
  EXPECT_TRUE(CStr("abc", 0, 0).IsSharedEmpty());
  EXPECT_TRUE(CStr().SharesWith(CStr("")));

  // A reserved capacity always gets a private buffer, even a capacity of 0.
  const CStr zero(0);
  // The request 0 is rounded like any other: 0 | 3 = 3.
  EXPECT_FALSE(zero.IsSharedEmpty());
  EXPECT_EQ(zero.GetCapacity(), 3);
  ExpectText(zero, "");
  EXPECT_FALSE(CStr("", 5).IsSharedEmpty());
}

// Capacity is the request | 3, so it is 3 more than a multiple of 4: 10 gives 11, 12 gives 15, and
// the 8 characters of the std::string give 11. Other tests in this file rely on the same rounding
// when they expect 23, 43, 103 or 203.
TEST(StrTest, CapacityIsTheRequestWithItsLowBitsSet) {
  EXPECT_EQ(CStr(10).GetCapacity(), 11);
  EXPECT_EQ(CStr(12).GetCapacity(), 15);
  EXPECT_EQ(CStr("abcd").GetCapacity(), 7);
  EXPECT_EQ(CStr("ab", 20).GetCapacity(), 23);
  EXPECT_EQ(CStr(std::string("abcdefgh")).GetCapacity(), 11);
  // Text, length and capacity: the capacity is at least the length; the source need not be
  // terminated at the length.
  const char source[] = {'x', 'y', 'z', 'w'};
  // Length 3 with a requested capacity of 0: the larger of the two counts, and 3 | 3 stays 3. The
  // fourth character 'w' must not be taken over, although no terminator stands before it.
  const CStr part(source, 3, 0);
  ExpectText(part, "xyz");
  EXPECT_EQ(part.GetCapacity(), 3);
  // Here the capacity is the larger one: 9 | 3 = 11 for a text of 2 characters.
  EXPECT_EQ(CStr(source, 2, 9).GetCapacity(), 11);
}

TEST(StrTest, ConcatenationConstructor) {
  const CStr a("abc"), b("defgh");
  const CStr ab(a, b);
  ExpectText(ab, "abcdefgh");
  EXPECT_EQ(ab.GetCapacity(), 11);
  // One empty string with a private buffer and one on the static header. Joining two empty strings
  // shares the first operand's header instead of making a new buffer, even when that header is a
  // private one.
  const CStr e1(0), e2;
  EXPECT_TRUE(CStr(e1, e2).SharesWith(e1));
  ExpectText(CStr(e2, a), "abc");
  ExpectText(a + b, "abcdefgh");
  ExpectText(a + "xy", "abcxy");
  ExpectText("xy" + a, "xyabc");
  ExpectText(CStr() + "", "");
}

TEST(StrTest, CopiesShareUntilOneIsChanged) {
  CStr a("hello");
  CStr b(a);
  CStr c;
  c = a;
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_TRUE(c.SharesWith(a));
  // The change gives b its own buffer, while a and c go on sharing the old one.
  b += '!';
  ExpectText(a, "hello");
  ExpectText(b, "hello!");
  EXPECT_FALSE(b.SharesWith(a));
  EXPECT_TRUE(c.SharesWith(a));
  const CStr& alias = c;
  // Dropping the old header before taking the new one would be wrong here, as both are the same
  // header.
  c = alias;  // assigning to itself keeps the header
  EXPECT_TRUE(c.SharesWith(a));
}

// Every changing operation on a copy leaves the original alone.
TEST(StrTest, ChangingASharedCopyLeavesTheOthersUnchanged) {
  // Each entry has to really alter "abcd abcd", because the check below expects the copy to have
  // left the shared header. A call that finds nothing to do may keep sharing, as Trim does in the
  // Trim test, so a new entry needs arguments that match this text.
  const std::vector<std::pair<const char*, std::function<void(CStr&)>>> changes = {
      {"+= char", [](CStr& s) { s += 'x'; }},
      {"+= text", [](CStr& s) { s += "xyz"; }},
      {"AppendInt", [](CStr& s) { s.AppendInt(42); }},
      {"Append", [](CStr& s) { s.Append("xyz", 2); }},
      {"Prepend", [](CStr& s) { s.Prepend(">>"); }},
      {"Insert", [](CStr& s) { s.Insert(1, CStr("--")); }},
      {"Truncate", [](CStr& s) { s.Truncate(2); }},
      {"DeleteLeft", [](CStr& s) { s.DeleteLeft(2); }},
      {"DeleteRight", [](CStr& s) { s.DeleteRight(2); }},
      {"DeleteLeft all", [](CStr& s) { s.DeleteLeft(100); }},
      {"TrimLeft", [](CStr& s) { s.TrimLeft("a "); }},
      {"TrimRight", [](CStr& s) { s.TrimRight('d'); }},
      {"Replace char", [](CStr& s) { s.Replace('b', 'B'); }},
      {"Replace text", [](CStr& s) { s.Replace("bc", "XYZW"); }},
      {"Replace text shorter", [](CStr& s) { s.Replace("bc", "X"); }},
      {"Replace char by text", [](CStr& s) { s.Replace('c', "[c]"); }},
      {"MakeUpper", [](CStr& s) { s.MakeUpper(); }},
      {"Format", [](CStr& s) { s.Format("%d", 7); }},
      {"AppendFormat", [](CStr& s) { s.AppendFormat("%s", "!"); }},
      {"Clear", [](CStr& s) { s.Clear(); }},
      {"assign text", [](CStr& s) { s = "zz"; }},
      {"GetBuffer", [](CStr& s) { s.GetBuffer(50)[0] = 'Q'; }},
  };
  for (const auto& [name, change] : changes) {
    // Built anew for each entry, so every change starts from a header that is held by exactly
    // these two strings.
    const CStr original("abcd abcd");
    CStr copy(original);
    change(copy);
    ExpectText(original, "abcd abcd");
    EXPECT_FALSE(copy.SharesWith(original)) << name;
  }
}

TEST(StrTest, GrowthReallocatesOnlyWhenTheRoundedCapacityIsExceeded) {
  CStr s;
  const char* buffer = s.GetText();
  for (int n = 1; n <= 40; ++n) {
    // Read before the append, to tell whether the old buffer had room for n characters.
    const int before = s.GetCapacity();
    s += static_cast<char>('a' + n % 26);
    // Capacity follows n | 3: 3 for n = 1 to 3, 7 for 4 to 7, 11 for 8 to 11. Growth by single
    // characters therefore needs a new buffer at every fourth one.
    EXPECT_EQ(s.GetCapacity(), n | 3);
    // The first append is left out: it moves from the static empty header to a private buffer, so
    // the pointer has to change there.
    if (n > 1 && before >= n) {
      EXPECT_EQ(s.GetText(), buffer) << n;
    }
    buffer = s.GetText();
  }
  EXPECT_EQ(s.GetLength(), 40);
}

TEST(StrTest, ChangingAnUnsharedStringWithRoomDoesNotReallocate) {
  // 100 | 3 = 103. The chain below must stay within that, including the room Replace asks for in
  // advance. Turning "ins" into "INSERTED" in 18 characters asks for 8 x (18 / 3 + 1) = 56,
  // although the text grows by just 5.
  CStr s(100);
  const char* buffer = s.GetText();
  s += "abc def";
  s += 'x';
  s.AppendInt(-12345);
  s.Prepend("<");
  s.Insert(1, CStr("ins"));
  s.Replace("ins", "INSERTED");
  s.Replace('a', "AA");
  s.Replace("AA", "");
  s.MakeUpper();
  s.Format("%s %d", "formatted", 5);
  s.AppendFormat("%.2f", 1.5);
  s.TrimRight("0");
  s.DeleteLeft(1);
  // A text that is not empty is copied into the existing buffer. Assigning "" would give the
  // buffer up instead, which is why the chain ends with Clear.
  s = "assigned in place";
  s.Clear();
  EXPECT_EQ(s.GetText(), buffer);
  EXPECT_EQ(s.GetCapacity(), 103);
}

// A move hands over the buffer itself, shown by the unchanged pointer, and leaves the source on
// the static empty header. The source is thus a valid empty string that can be appended to, as the
// last lines do.
TEST(StrTest, MoveLeavesTheSharedEmptyHeader) {
  CStr a("moved text");
  const char* buffer = a.GetText();
  CStr b(std::move(a));
  EXPECT_TRUE(a.IsSharedEmpty());
  EXPECT_EQ(b.GetText(), buffer);
  CStr c("other");
  c = std::move(b);
  // The source of a move assignment ends up empty too; it does not receive the target's former
  // text "other".
  EXPECT_TRUE(b.IsSharedEmpty());
  EXPECT_EQ(c.GetText(), buffer);
  ExpectText(c, "moved text");
  a += "usable";
  ExpectText(a, "usable");
}

TEST(StrTest, AssignText) {
  CStr s(20);
  const char* buffer = s.GetText();
  s = "fits";
  EXPECT_EQ(s.GetText(), buffer);
  ExpectText(s, "fits");
  // The source lies inside the buffer being written, two characters further on, so the copy has to
  // allow for overlap and the buffer must not be released first.
  s = s.GetText() + 2;  // a part of its own text
  ExpectText(s, "ts");
  // Assigning an empty text releases the buffer and returns to the static header, unlike Clear,
  // which keeps the room.
  s = "";
  EXPECT_TRUE(s.IsSharedEmpty());

  CStr shared("shared");
  CStr copy(shared);
  copy = "new";
  ExpectText(shared, "shared");
  ExpectText(copy, "new");
  // The buffer holds 3 characters, so the next assignment needs a new one.
  CStr small("ab");
  small = "a longer text than before";
  ExpectText(small, "a longer text than before");
  small = std::string("from std");
  ExpectText(small, "from std");
}

TEST(StrTest, ClearKeepsTheCapacityEmptyFreesIt) {
  CStr s("some text", 40);
  const char* buffer = s.GetText();
  s.Clear();
  ExpectText(s, "");
  EXPECT_EQ(s.GetText(), buffer);
  EXPECT_EQ(s.GetCapacity(), 43);

  CStr a("shared text", 40);
  CStr b(a);
  // Ending the text in place would cut a's text as well, so b gets a private empty buffer, and
  // that one has the capacity of the shared one, 43.
  b.Clear();
  ExpectText(a, "shared text");
  ExpectText(b, "");
  EXPECT_FALSE(b.IsSharedEmpty());
  EXPECT_EQ(b.GetCapacity(), 43);

  CStr e;
  // The static header has no buffer worth keeping, so Clear leaves the string on it.
  e.Clear();
  EXPECT_TRUE(e.IsSharedEmpty());
  s.Empty();
  EXPECT_TRUE(s.IsSharedEmpty());
}

// ---- Reading ----

TEST(StrTest, FindAndReverseFind) {
  const CStr s("abcabc");
  EXPECT_EQ(s.Find('c'), 2);
  EXPECT_EQ(s.Find('z'), -1);
  // The terminator is not part of the text and is not found.
  EXPECT_EQ(s.Find('\0'), -1);
  EXPECT_EQ(s.Find("bc"), 1);
  // The search begins at the given index and reports positions from the start of the text: the
  // match at 1 is passed over and the one at 4 is returned.
  EXPECT_EQ(s.Find("bc", 2), 4);
  EXPECT_EQ(s.Find("bc", 5), -1);
  // An empty search text counts as not found, whereas strstr would report a match at the start.
  EXPECT_EQ(s.Find(""), -1);
  EXPECT_EQ(CStr().Find('a'), -1);

  const CStr a("aaaa");
  EXPECT_EQ(a.ReverseFind('a', 3), 2);  // the start itself is not examined
  EXPECT_EQ(a.ReverseFind('a'), 3);
  // With the start excluded, nothing is left in front of index 0.
  EXPECT_EQ(a.ReverseFind('a', 0), -1);
  EXPECT_EQ(s.ReverseFind('a', 3), 0);
  EXPECT_EQ(s.ReverseFind('z'), -1);
  // Without a start, an empty string just reports -1. An explicit start has to be an existing
  // index and ends the process otherwise, see the death tests.
  EXPECT_EQ(CStr().ReverseFind('a'), -1);
  EXPECT_EQ(s.GetLastChar(), 'c');
}

TEST(StrTest, Equality) {
  EXPECT_TRUE(CStr("abc") == CStr("abc"));
  EXPECT_TRUE(CStr("abc") == "abc");
  EXPECT_FALSE(CStr("abc") == "abd");
  EXPECT_FALSE(CStr("abc") == "ab");
  EXPECT_FALSE(CStr("abc") == CStr("ABC"));
  // Equality goes by the text: a private empty buffer equals the static empty string, and a null
  // pointer counts as an empty text.
  EXPECT_TRUE(CStr() == CStr(10));
  EXPECT_TRUE(CStr() == "");
  EXPECT_TRUE(CStr() == static_cast<const char*>(nullptr));
  EXPECT_TRUE(CStr("x") != "y");
}

TEST(StrTest, MidLeftRight) {
  const CStr s("abcdef");
  struct Case {
    CStr result;
    const char* expected;
  };
  // A count of -1 or none means up to the end, and a count that reaches too far is cut: Mid(4, 10)
  // of 6 characters gives the last 2. A start equal to the length is allowed and gives an empty
  // text.
  const Case cases[] = {
      {s.Mid(2, -1), "cdef"}, {s.Mid(2), "cdef"},     {s.Mid(6, 1), ""},   {s.Mid(1, 0), ""},
      {s.Mid(1, 2), "bc"},    {s.Mid(4, 10), "ef"},   {s.Mid(0, 6), "abcdef"},
      {CStr().Mid(0, 2), ""}, {s.Left(2), "ab"},      {s.Left(0), ""},     {s.Left(10), "abcdef"},
      {s.Right(2), "ef"},     {s.Right(0), ""},       {s.Right(6), "abcdef"},
  };
  for (const Case& c : cases) ExpectText(c.result, c.expected);

  const CStr abc("abc");
  // Asking for at least the whole text returns another sharer and no copy.
  EXPECT_TRUE(abc.Right(10).SharesWith(abc));
  // The start 6 lies beyond the 3 characters; the result is empty and no error is raised.
  EXPECT_TRUE(abc.Mid(6, 1).IsSharedEmpty());
}

TEST(StrTest, CopyRangeTo) {
  const CStr s("abcdef");
  CStr d("previous contents", 30);
  const char* buffer = d.GetText();
  // The target's old text is replaced, not extended, and its buffer is reused as it has room.
  s.CopyRangeTo(1, 2, d);
  ExpectText(d, "bc");
  EXPECT_EQ(d.GetText(), buffer);
  s.CopyRangeTo(4, 10, d);
  ExpectText(d, "ef");
  s.CopyRangeTo(6, 1, d);
  ExpectText(d, "");
  s.CopyRangeTo(0, 0, d);
  ExpectText(d, "");
  CStr self("abcdef");
  // Source and target are one object, so the range moves to the front of its own buffer; emptying
  // the target first would lose the characters.
  self.CopyRangeTo(2, 3, self);
  ExpectText(self, "cde");
}

// ---- Changing ----

TEST(StrTest, AppendPrependInsert) {
  CStr s("ab");
  // Insert returns the length after the call, also when nothing was inserted.
  EXPECT_EQ(s.Insert(0, CStr("xy")), 4);
  ExpectText(s, "xyab");
  EXPECT_EQ(s.Insert(3, CStr("-")), 5);
  ExpectText(s, "xya-b");
  EXPECT_EQ(s.Insert(5, CStr("end")), 5);  // at the length: nothing inserted
  EXPECT_EQ(s.Insert(9, CStr("end")), 5);
  EXPECT_EQ(s.Insert(1, CStr()), 5);
  ExpectText(s, "xya-b");
  // The inserted text is the string that is being split open. The result is "x" + "xya-b" +
  // "ya-b", so the source must be read as it was before the tail moved.
  EXPECT_EQ(s.Insert(1, s), 10);
  ExpectText(s, "xxya-bya-b");

  CStr t("mid");
  t.Prepend("<<");
  t.Prepend("");
  t.Prepend(nullptr);
  t.Append("xyz!", 3);
  t.Append("", 0);
  ExpectText(t, "<<midxyz");
  // The argument's buffer is replaced when the string grows from 8 to 16 characters, so the old
  // text must stay readable until it has been copied.
  t += t;
  ExpectText(t, "<<midxyz<<midxyz");
  // Index 13 of "<<midxyz<<midxyz" is the last "xyz". Prepending shifts the very characters the
  // pointer refers to, and still the three original ones have to arrive in front.
  t.Prepend(t.GetText() + 13);
  ExpectText(t, "xyz<<midxyz<<midxyz");
  t.Append(t.GetText(), 3);
  ExpectText(t, "xyz<<midxyz<<midxyzxyz");

  CStr n;
  n.AppendInt(-123);
  n += ' ';
  // The positive counterpart of INT_MIN does not fit in an int, so the digits cannot be made by
  // simply negating the value.
  n.AppendInt(INT_MIN);
  n += ' ';
  n.AppendInt(0);
  ExpectText(n, "-123 -2147483648 0");

  CStr e;
  e += "";
  e += CStr();
  e += static_cast<const char*>(nullptr);
  EXPECT_TRUE(e.IsSharedEmpty());  // an empty argument changes nothing
}

TEST(StrTest, TruncateAndDelete) {
  struct Case {
    std::function<void(CStr&)> change;
    const char* expected;
  };
  // Out-of-range arguments are tolerated: Truncate(-1) changes nothing, and deleting more
  // characters than there are, such as 60 of 6, leaves an empty text.
  const Case cases[] = {
      {[](CStr& s) { s.Truncate(3); }, "abc"},    {[](CStr& s) { s.Truncate(6); }, "abcdef"},
      {[](CStr& s) { s.Truncate(0); }, ""},       {[](CStr& s) { s.Truncate(-1); }, "abcdef"},
      {[](CStr& s) { s.DeleteLeft(2); }, "cdef"}, {[](CStr& s) { s.DeleteLeft(0); }, "abcdef"},
      {[](CStr& s) { s.DeleteLeft(6); }, ""},     {[](CStr& s) { s.DeleteLeft(60); }, ""},
      {[](CStr& s) { s.DeleteRight(2); }, "abcd"}, {[](CStr& s) { s.DeleteRight(0); }, "abcdef"},
      {[](CStr& s) { s.DeleteRight(7); }, ""},
  };
  for (const Case& c : cases) {
    CStr s("abcdef", 20);
    c.change(s);
    ExpectText(s, c.expected);
    EXPECT_EQ(s.GetCapacity(), 23);  // the buffer is kept
  }
}

TEST(StrTest, Trim) {
  struct Case {
    const char* text;
    std::function<void(CStr&)> trim;
    const char* expected;
  };
  // The text argument is a set of characters, not a prefix or suffix: " \t" strips spaces and tabs
  // in any order. Null stands for a space alone, so a tab stops the trimming, while an empty set
  // strips nothing.
  const Case cases[] = {
      {"\\\\\\", [](CStr& s) { s.TrimLeft("\\"); }, ""},
      {"\\\\a\\", [](CStr& s) { s.TrimLeft("\\"); }, "a\\"},
      {"  \tab ", [](CStr& s) { s.TrimLeft(); }, "\tab "},  // a null set: spaces only
      {"  \tab ", [](CStr& s) { s.TrimLeft(" \t"); }, "ab "},
      {"ab \t ", [](CStr& s) { s.TrimRight(" \t"); }, "ab"},
      {"ab\t ", [](CStr& s) { s.TrimRight(); }, "ab\t"},
      {"     ", [](CStr& s) { s.TrimRight(); }, ""},
      {"xxabxx", [](CStr& s) { s.TrimLeft('x'); }, "abxx"},
      {"xxabxx", [](CStr& s) { s.TrimRight('x'); }, "xxab"},
      {"xxxx", [](CStr& s) { s.TrimRight('x'); }, ""},
      {"  both  ", [](CStr& s) { s.Trim(); }, "both"},
      {"", [](CStr& s) { s.Trim(); }, ""},
      {"keep", [](CStr& s) { s.TrimLeft(""); }, "keep"},
  };
  for (const Case& c : cases) {
    CStr s(c.text);
    c.trim(s);
    ExpectText(s, c.expected);
  }
  // With nothing to strip the string must not detach, so trimming an already trimmed copy costs no
  // buffer.
  CStr unchanged("abc");
  const CStr copy(unchanged);
  unchanged.Trim();
  EXPECT_TRUE(unchanged.SharesWith(copy));
}

TEST(StrTest, ReplaceText) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    int count;
    const char* expected;
  };
  // In the notes below, s is the length of the search text and r that of the replacement. Matches
  // are taken from left to right without overlap: in "xaaaaay" two "aa" are removed and the fifth
  // 'a' stays. The result is not searched again, so "aaaa" with "aa" to "a" gives "aa" and a count
  // of 2. An empty or null search text matches nothing.
  const Case cases[] = {
      {"abc", "", "x", 0, "abc"},
      {"abc", nullptr, "x", 0, "abc"},
      // Removal
      {"aaaa", "aa", "", 2, ""},
      {"aaaa", "aa", nullptr, 2, ""},
      {"xaaaaay", "aa", "", 2, "xay"},
      {"a-b-c-", "-", "", 3, "abc"},
      // r = s
      {"a.b.c", ".", "/", 2, "a/b/c"},
      {"abab", "ab", "ba", 2, "baba"},
      {"aaa", "a", "a", 3, "aaa"},
      // r < s
      {"aaaa", "aa", "a", 2, "aa"},
      {"one, two, three", ", ", ",", 2, "one,two,three"},
      {"<tag>x<tag>", "<tag>", "T", 2, "TxT"},
      // r > s: the replacement never takes part in a later match
      {"a,b,c", ",", ", ", 2, "a, b, c"},
      {"aa", "a", "aa", 2, "aaaa"},
      {"abc", "abc", "abcabc", 1, "abcabc"},
      {"%1 and %1", "%1", "value", 2, "value and value"},
      {"xxxxxxxxxx", "x", "yyy", 10, "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
      // No match
      {"abc", "abd", "x", 0, "abc"},
      {"", "a", "x", 0, ""},
  };
  for (const Case& c : cases) {
    CStr s(c.text);
    // Shares the header with s, so each case also checks that replacing in a shared string leaves
    // the other holder's text intact.
    const CStr before(s);
    EXPECT_EQ(s.Replace(c.search, c.replacement), c.count) << c.text << " / " << (c.search ? c.search : "null");
    ExpectText(s, c.expected);
    ExpectText(before, c.text);
  }
  CStr grown("a,b");
  grown.Replace(",", ";;;");
  // Room is reserved for the largest possible number of matches before any are counted: 3 x (3 / 1
  // + 1) = 12, and 12 | 3 = 15, although "a;;;b" needs only 5.
  EXPECT_EQ(grown.GetCapacity(), 3 * (3 / 1 + 1) | 3);  // r x (length / s + 1)

  CStr self("ab-ab");
  // The replacement points into the text being rewritten. Each 'b' becomes the original "ab-ab",
  // so the old text must survive until the last match is written.
  EXPECT_EQ(self.Replace("b", self.GetText()), 2);
  ExpectText(self, "aab-ab-aab-ab");
}

TEST(StrTest, ReplaceCharacter) {
  CStr s("a/b/c");
  EXPECT_EQ(s.Replace('/', '\\'), 2);
  ExpectText(s, "a\\b\\c");
  EXPECT_EQ(s.Replace('z', 'y'), 0);

  struct Case {
    const char* text;
    char search;
    const char* replacement;
    int count;
    const char* expected;
  };
  // An empty or null replacement removes the character, and a longer one makes the text grow: "//"
  // with "<>" becomes 4 characters.
  const Case cases[] = {
      {"a/b/c", '/', "", 2, "abc"},     {"a/b/c", '/', nullptr, 2, "abc"}, {"///", '/', "", 3, ""},
      {"a/b/c", '/', "\\", 2, "a\\b\\c"}, {"a/b/c", '/', "::", 2, "a::b::c"}, {"//", '/', "<>", 2, "<><>"},
      {"abc", '/', "::", 0, "abc"},
  };
  for (const Case& c : cases) {
    CStr t(c.text);
    EXPECT_EQ(t.Replace(c.search, c.replacement), c.count) << c.text;
    ExpectText(t, c.expected);
  }
}

TEST(StrTest, CaseConversionHandlesUtf8Letters) {
  CStr s("Grüße aus Köln, été");
  const CStr copy(s);
  s.MakeUpper();
  // "ß" stays as it is, since no single capital is used for it; the other letters change although
  // each takes more than one byte.
  ExpectText(s, "GRÜßE AUS KÖLN, ÉTÉ");
  s.MakeLower();
  ExpectText(s, "grüße aus köln, été");
  ExpectText(copy, "Grüße aus Köln, été");

  // Upper and lower case of a letter may differ in length.
  CStr dotless("ıx");
  // "ı" takes two bytes and "I" one, so the text shrinks from 3 bytes to 2 and the length has to
  // be set from the result.
  dotless.MakeUpper();
  ExpectText(dotless, "IX");

  CStr ascii("MiXeD 123");
  ascii.MakeLower();
  ExpectText(ascii, "mixed 123");
  ascii.MakeUpper();
  ExpectText(ascii, "MIXED 123");
}

TEST(StrTest, GetBufferReleaseBufferSetLength) {
  CStr s;
  // Writing through the pointer does not update the stored length; ReleaseBuffer afterwards
  // measures the text up to its terminator.
  char* p = s.GetBuffer(50);
  EXPECT_GE(s.GetCapacity(), 50);
  std::strcpy(p, "written directly");
  s.ReleaseBuffer();
  ExpectText(s, "written directly");
  // Asking for 0 characters keeps the present text, so one character can be changed in place.
  // SetLength then states the length directly and ends the text there.
  p = s.GetBuffer(0);
  p[3] = 'X';
  s.SetLength(4);
  ExpectText(s, "wriX");
  // A buffer written to its end without a terminator is measured within the buffer.
  CStr full(4);
  // A capacity of 7 means 8 bytes with the terminator. The fill overwrites that last byte too, and
  // ReleaseBuffer has to stop at 7 and put the terminator back.
  std::memset(full.GetBuffer(7), 'z', 8);
  full.ReleaseBuffer();
  ExpectText(full, "zzzzzzz");
}

// ---- Formatter ----

TEST(StrTest, FormatConversions) {
  // For the conversion "%!", which takes a pointer to a CStr; a null pointer prints nothing.
  const CStr inserted("inserted");
  const CStr empty;
  const int marker = 0;
  // How "%p" looks depends on the platform, so the expected texts with this pointer come from
  // Printf.
  const void* pointer = &marker;
  struct Case {
    CStr result;
    std::string expected;
  };
  // Where the formatter departs from printf: width is ignored for "%s", a null text prints
  // nothing, and "%c" with 0 adds no character. "l" reads 32 bits, so -1 gives "ffffffff", while
  // "ll", "z", "j" and "q" read 64. "L" still takes a double. An unknown letter prints itself
  // without the percent sign and takes no argument, and an unfinished conversion at the end is
  // dropped. Precision counts bytes but never splits a character: "ä" takes two, so "%.1s" prints
  // nothing.
  const Case cases[] = {
      {F("%5s|%.2s|%%|%y", "ab", "xyz"), "ab|xy|%|y"},
      {F("%08lx", 1033), "00000409"},
      {F("%lx|%ld", -1, -1), "ffffffff|-1"},
      {F("%d|%i", -42, 42), "-42|42"},
      {F("%u", -1), "4294967295"},
      {F("%x|%X|%o|%#x", 255, 255, 8, 255), "ff|FF|10|0xff"},
      {F("%5d|%-5d|%+d|%05d", 42, 42, 42, -42), "   42|42   |+42|-0042"},
      {F("%hd", 7), "7"},
      {F("%lld|%llu", -1234567890123LL, 18446744073709551615ULL), "-1234567890123|18446744073709551615"},
      {F("%llx|%I64d", 0x123456789abLL), "123456789ab|I64d"},
      {F("%zu|%jd|%qd", size_t{1} << 40, INT64_MIN, 5LL), "1099511627776|-9223372036854775808|5"},
      {F("%p", pointer), Printf("%p", pointer)},
      {F("%.3f|%e|%g|%G", 3.14159, 1.5, 0.0001, 1e20), "3.142|1.500000e+00|0.0001|1E+20"},
      {F("%Lf|%lf", 2.5, 0.25), "2.500000|0.250000"},
      {F("%c%C%c", 'A', 'B', 'C'), "ABC"},
      {F("<%c>", 0), "<>"},
      {F("[%!][%!][%!]", &inserted, &empty, static_cast<const CStr*>(nullptr)), "[inserted][][]"},
      {F("%s|%s|%-8s|", static_cast<const char*>(nullptr), "", "left"), "||left|"},
      {F("abc%"), "abc"},
      {F("abc%-08.3l"), "abc"},
      {F("%5%|%-y"), "%|y"},
      {F("100%% sure"), "100% sure"},
      {F("no conversions"), "no conversions"},
      {F(""), ""},
      // A "*" takes no argument of its own: the value that follows is the one printed.
      {F("%*d|%d", 7, 8), "7|8"},
      // Arguments of different sizes stay in step.
      {F("%d %s %lld %f %d %p %c", 1, "two", 3LL, 4.0, 5, pointer, '6'),
       Printf("1 two 3 4.000000 5 %p 6", pointer)},
      // Precision cuts on a UTF-8 character boundary.
      {F("%.1s|%.2s|%.3s|%.0s|", "äx", "äx", "äx", "äx"), "|ä|äx||"},
      {F("%.4s", "a€b"), "a€"},
      {F("%.3s", "a€b"), "a"},
  };
  for (const Case& c : cases) ExpectText(c.result, c.expected);
}

TEST(StrTest, FormatLongOutputsAndSpecifications) {
  std::string spaces(299, ' ');
  ExpectText(F("%300d|", 1), spaces + "1|");
  // 1e300 has 301 digits before the point, so with 300 decimals the result is 602 characters,
  // which still fits the buffer of Printf.
  ExpectText(F("%.300f", 1e300), Printf("%.300f", 1e300));
  ExpectText(F("[%260s]", "x"), "[x]");  // width is ignored for texts
  const std::string literal(250, 'x'), longLiteral(600, 'y');
  // The joined format is a temporary that lives until the end of the whole expression, by which
  // time F has already built its result.
  ExpectText(F((literal + "%d|%s|%c").c_str(), 1234567, "tail", 'z'), literal + "1234567|tail|z");
  ExpectText(F((longLiteral + "%s" + longLiteral).c_str(), longLiteral.c_str()), longLiteral + longLiteral + longLiteral);
  // A conversion too long for its buffer prints nothing, and its argument is passed over.
  const std::string longSpec = "%" + std::string(70, '0') + "5d|%d";
  ExpectText(F(longSpec.c_str(), 1, 2), "|2");
  const std::string longText = "%" + std::string(70, '0') + "5s|%s";
  ExpectText(F(longText.c_str(), "one", "two"), "|two");
  // The longest one that fits: "%", 61 flags and the letter.
  const std::string fits = "%" + std::string(60, '0') + "5d";
  ExpectText(F(fits.c_str(), 42), "00042");
}

TEST(StrTest, FormatKeepsTheCapacityAndLeavesSharersAlone) {
  CStr s(200);
  const char* buffer = s.GetText();
  s.Format("%s=%d", "value", 12);
  ExpectText(s, "value=12");
  EXPECT_EQ(s.GetText(), buffer);
  EXPECT_EQ(s.GetCapacity(), 203);
  s.AppendFormat(" (%s)", "more");
  ExpectText(s, "value=12 (more)");
  EXPECT_EQ(s.GetText(), buffer);

  const CStr a(s);
  CStr b(a);
  // b shares its buffer, so it formats into a new one, which is again given the capacity 203.
  b.Format("%d", 99);
  ExpectText(a, "value=12 (more)");
  ExpectText(b, "99");
  EXPECT_EQ(b.GetCapacity(), 203);
}

TEST(StrTest, FormatWithItsOwnTextAsArgument) {
  CStr s("abc");
  // Both arguments point into the text that the result replaces, so it must not be overwritten or
  // released before the formatting is done.
  s.Format("%s-%s", s.GetText(), s.GetText());
  ExpectText(s, "abc-abc");
  s.Format("[%!]", &s);
  ExpectText(s, "[abc-abc]");
  // The first argument forces growth while the second still points into the old text. It must also
  // end where the text ended before the call: the output is "abc-abc]" without the part just
  // appended.
  s.AppendFormat("%s|%s", "a long text that makes the buffer grow", s.GetText() + 1);
  ExpectText(s, "[abc-abc]a long text that makes the buffer grow|abc-abc]");
}

// ---- Pool ----

TEST(StrTest, PoolRecyclesBlocksLastInFirstOut) {
  // a is freed first and b second, so b is handed out first again. The caller passes the size on
  // release and it has to be the one allocated.
  void* a = CStrPoolAlloc(40);
  void* b = CStrPoolAlloc(40);
  CStrPoolFree(a, 40);
  CStrPoolFree(b, 40);
  void* first = CStrPoolAlloc(40);
  void* second = CStrPoolAlloc(40);
  EXPECT_EQ(first, b);
  EXPECT_EQ(second, a);
  CStrPoolFree(first, 40);
  CStrPoolFree(second, 40);

  // The smallest blocks still carry the free-list link.
  std::vector<void*> small;
  for (int i = 0; i < 8; ++i) {
    small.push_back(CStrPoolAlloc(4));
    std::memset(small.back(), 0xAB, 4);
  }
  for (void* p : small) CStrPoolFree(p, 4);
  void* large = CStrPoolAlloc(1000);
  std::memset(large, 1, 1000);
  CStrPoolFree(large, 1000);

  // A released string's blocks serve the next string of the same size.
  const char* text;
  {
    // Both texts have 13 characters and so the same capacity, 15. The scope releases the first
    // block before u is built; the saved pointer is afterwards only compared as an address, not
    // read through.
    CStr t("recycled text");
    text = t.GetText();
  }
  const CStr u("another text!");
  EXPECT_EQ(u.GetText(), text);
}

// ---- Fatal errors ----

using StrDeathTest = ::testing::Test;

// googletest runs suites whose names end in DeathTest before the others, so these do not run after
// the tests that start threads. Each statement runs in a child process, which must exit with code
// 3 and print the given message.
TEST(StrDeathTest, ProgrammingErrorsEndTheProcess) {
  EXPECT_EXIT(CStr().GetLastChar(), ::testing::ExitedWithCode(3), "CStr fatal 2");
  // Valid starts for 3 characters are 0 to 2; the length itself is already out of range.
  EXPECT_EXIT(CStr("abc").ReverseFind('a', 3), ::testing::ExitedWithCode(3), "CStr fatal 2");
  EXPECT_EXIT(CStr().ReverseFind('a', 0), ::testing::ExitedWithCode(3), "CStr fatal 2");
  // A request of 10 gives a capacity of 11, so 12 is the first length that does not fit.
  EXPECT_EXIT(
      {
        CStr s(10);
        s.SetLength(12);
      },
      ::testing::ExitedWithCode(3), "CStr fatal 2");
  int count = 0;
  // "%n" would store a count through its argument; it is refused outright, as is the wide text
  // conversion "%S" with its own number.
  EXPECT_EXIT(F("ab%n", &count), ::testing::ExitedWithCode(3), "CStr fatal 3");
  EXPECT_EXIT(F("ab%S", L"wide"), ::testing::ExitedWithCode(3), "CStr fatal 4");
}

// A text longer than the class can hold fails as exhausted memory does, before anything is
// written; the sizes never wrap to a small buffer.
TEST(StrDeathTest, TextsTooLongToHoldFailAsExhaustedMemory) {
  const CStr mib(std::string(1 << 20, 'a'));
  const std::string page(4096, 'b');  // 1 MiB times 4 KiB: 4 GiB
  // 2^20 matches times 2^12 characters make 2^32, which would wrap to 0 in 32 bits. The size must
  // therefore be worked out in a wider type or checked before a buffer is requested.
  EXPECT_DEATH(CStr(mib).Replace("a", page.c_str()), "CStr: out of memory");
  EXPECT_DEATH(CStr(mib).Replace('a', page.c_str()), "CStr: out of memory");
  // The source really holds one character, so the failure has to come before any of it is copied:
  // 3 + INT32_MAX exceeds an int.
  EXPECT_DEATH(CStr("abc").Append("x", INT32_MAX), "CStr: out of memory");
  EXPECT_DEATH(
      {
        CStr s("abc");
        s.Append(mib.GetText(), INT32_MAX - 1);
      },
      "CStr: out of memory");
}

// ---- Threads ----

TEST(StrTest, CopiesAreUsedSafelyOnManyThreads) {
  const std::vector<CStr> shared = {CStr("first shared text"), CStr("a second, somewhat longer shared text"),
                                    CStr(std::string(200, 'z')), CStr()};
  // Counted atomically, as all eight threads may report a mismatch at the same moment.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared, &failures, t] {
      for (int i = 0; i < 2000; ++i) {
        // The threads read these strings and never change them; what they contend for is the
        // sharing of the headers. Adding t makes them start on different strings, and with 4
        // strings and 5 operations every pairing comes up within 20 rounds.
        const CStr& source = shared[static_cast<size_t>(i + t) % shared.size()];
        CStr copy(source);
        CStr second;
        second = copy;
        if (!copy.SharesWith(source)) ++failures;
        switch (i % 5) {
          case 0: copy += 'x'; break;
          // copy still shares source's buffer here, so the argument is also copy's own old text.
          case 1: copy.Format("%d:%s", i, source.GetText()); break;
          case 2: copy.Replace("s", "SS"); break;
          case 3: copy.MakeUpper(); break;
          case 4: copy.Clear(); break;
        }
        CStr moved(std::move(second));
        // second kept sharing the source while copy was changed, so what was moved out of it must
        // still equal the source.
        if (moved != source) ++failures;
        // Unique strings of many sizes churn the pool.
        CStr own(i % 300);
        own.AppendInt(i);
        own += source.Left(t * 3);
      }
    });
  }
  // All threads must have finished before the counter and the shared texts are checked.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  ExpectText(shared[0], "first shared text");
  ExpectText(shared[2], std::string(200, 'z'));
}

TEST(StrTest, CopyWrittenOnAnotherThread) {
  const CStr original("text read here while a copy is changed over there");
  for (int round = 0; round < 200; ++round) {
    CStr copy(original);
    // The copy moves into the closure, so the writer owns its CStr while the buffer is still
    // shared with original. mutable is needed because captured members are otherwise const.
    std::thread writer([c = std::move(copy), round]() mutable {
      c += '!';
      c.Replace("copy", "COPY");
      c.AppendInt(round);
    });
    for (int i = 0; i < 20; ++i) {
      // Makes and drops sharers of the very buffer that the writer is detaching from, so both
      // threads work on the same header at once.
      CStr reader(original);
      EXPECT_EQ(reader.ToStdString(), "text read here while a copy is changed over there");
    }
    writer.join();
  }
}

}  // namespace

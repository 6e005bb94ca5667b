#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace {

struct Utf16Case {
  const char* name;
  std::string utf8;
  std::u16string units;
};

TEST(Utf8Test, ConvertsToAndFromUtf16) {
  const Utf16Case cases[] = {
      {"ascii", "Track 1", u"Track 1"},
      {"latin letters", "Dvo\xC5\x99\xC3\xA1k", u"Dvo\u0159\u00E1k"},
      {"beyond the basic plane", "\xF0\x9F\x8E\xB5!", u"\xD83C\xDFB5!"},
      {"empty", "", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8::ToUtf16(c.utf8), c.units);
    EXPECT_EQ(Utf8::FromUtf16(c.units), c.utf8);
  }
}

TEST(Utf8Test, Utf16EdgesOfForeignText) {
  // Bytes that are not UTF-8 are Latin-1.
  EXPECT_EQ(Utf8::ToUtf16("caf\xE9"), u"caf\u00E9");
  // The text ends at the first zero unit.
  EXPECT_EQ(Utf8::FromUtf16(std::u16string(u"ab\0cd", 5)), "ab");
  // A high surrogate without its pair, at the end and before an ordinary unit, is kept.
  EXPECT_EQ(Utf8::FromUtf16(u"a\xD83C"), "a\xED\xA0\xBC");
  EXPECT_EQ(Utf8::FromUtf16(u"\xD83Cz"), "\xED\xA0\xBCz");
}

}  // namespace

// The tool windows' stored placement: a saved placement comes back, and a damaged value (any
// 44 bytes a settings file may hold) never gives a window no one can see or reach.
#include "controls/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <climits>
#include <cstring>

#include "platform/Profile.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks that a window's geometry survives being saved to the profile and restored, and that
// stored rectangles with impossible or distant edges do no harm. StorePlacement writes raw bytes
// directly, bypassing SaveWindowPlacement, so that values no real window would produce can be
// tried. Both tests use the same section and value name.
constexpr const char* kSection = "FreeDB\\Windows";

// The value as a settings file holds it: eleven 32-bit little-endian fields.
void StorePlacement(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  WindowPlacement p;
  p.left = left;
  p.top = top;
  p.right = right;
  p.bottom = bottom;
  uint32_t fields[11];
  // The copy relies on WindowPlacement being exactly eleven 32-bit fields, 44 bytes; a larger
  // struct would overrun the array.
  std::memcpy(fields, &p, sizeof p);
  uint8_t bytes[44];
  for (size_t i = 0; i < 11; ++i)
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
  Profile::WriteBinary(kSection, "Probe", bytes, sizeof bytes);
}

class WindowPlacementTest : public ::testing::Test, public guitest::WithApp {
protected:
  testsupport::ScopedProfile profile;
};

TEST_F(WindowPlacementTest, ASavedPlacementComesBack) {
  QWidget saved;
  saved.setGeometry(60, 70, 320, 240);
  ASSERT_TRUE(SaveWindowPlacement(saved, kSection, "Probe"));
  QWidget restored;
  restored.resize(100, 100);
  ASSERT_TRUE(RestoreWindowPlacement(restored, kSection, "Probe"));
  EXPECT_EQ(restored.geometry(), QRect(60, 70, 320, 240));
}

TEST_F(WindowPlacementTest, DamagedValuesLeaveTheWindowWhereItCanBeSeen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect before(30, 40, 300, 200);
  struct Case {
    const char* name;
    int32_t left, top, right, bottom;
    bool applied;
    QRect expected;
  };
  // With INT_MAX or INT_MIN as an edge the width or height no longer fits 32 bits, for example
  // INT_MAX - (-2), and the value is refused. A distant rectangle of sensible size is accepted,
  // but moved to the screen's top left corner and cut to the screen's size.
  const Case cases[] = {
      {"a plain rectangle", 50, 60, 450, 360, true, QRect(50, 60, 400, 300)},
      {"the widest right edge", -2, 10, INT_MAX, 300, false, before},
      {"the lowest left edge", INT_MIN, 10, 500, 300, false, before},
      {"the tallest bottom edge", 10, -2, 300, INT_MAX, false, before},
      {"an empty rectangle", 100, 100, 100, 300, false, before},
      {"edges the wrong way round", 400, 100, 100, 300, false, before},
      {"far beyond every screen", 100000, 100000, 100400, 100300, true,
       QRect(screen.topLeft(), QSize(400, 300).boundedTo(screen.size()))},
      {"far before every screen", -90000, -90000, -89600, -89700, true,
       QRect(screen.topLeft(), QSize(400, 300).boundedTo(screen.size()))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorePlacement(c.left, c.top, c.right, c.bottom);
    QWidget window;
    // A refused value must leave exactly this geometry.
    window.setGeometry(before);
    EXPECT_EQ(RestoreWindowPlacement(window, kSection, "Probe"), c.applied);
    EXPECT_EQ(window.geometry(), c.expected);
  }
}

}  // namespace

/*
 * Packs a window's normal rectangle and maximised state into one fixed-size profile record, and
 * applies such a record to a window again. Both directions rely on the same byte offsets and
 * helpers, so a change of layout has to be made in both functions.
 */
#include "albummanager/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>
#include <cstdint>

#include "platform/Profile.h"

namespace {

constexpr size_t kSize = 44;
constexpr int32_t kShowNormal = 1;
constexpr int32_t kShowMaximized = 3;

void Put(std::array<uint8_t, kSize>& out, size_t at, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get(const std::vector<uint8_t>& in, size_t at) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in[at + i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

void SaveWindowPlacement(const QWidget& window, const std::string& name) {
  std::array<uint8_t, kSize> record{};
  const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  Put(record, 0, static_cast<int32_t>(kSize));
  Put(record, 8, window.isMaximized() ? kShowMaximized : kShowNormal);
  Put(record, 12, -1), Put(record, 16, -1), Put(record, 20, -1), Put(record, 24, -1);
  Put(record, 28, normal.left());
  Put(record, 32, normal.top());
  // Right and bottom are stored exclusive: a window at 100 that is 800 wide stores 900. The
  // restore subtracts 1 because QRect's second corner is inclusive.
  Put(record, 36, normal.left() + normal.width());
  Put(record, 40, normal.top() + normal.height());
  Profile::WriteBinary(kFreedbWindowsSection, name, record.data(), record.size());
}

bool RestoreWindowPlacement(QWidget& window, const std::string& name) {
  const auto value = Profile::GetBinary(kFreedbWindowsSection, name);
  if (!value || value->size() != kSize) return false;
  QRect normal(QPoint(Get(*value, 28), Get(*value, 32)), QPoint(Get(*value, 36) - 1, Get(*value, 40) - 1));
  // Refuses tiny or inverted rectangles before the window has been touched.
  if (normal.width() < 100 || normal.height() < 100) return false;
  // A placement from a screen that is gone is brought back onto the current one.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // A window that still overlaps the area, even partly, keeps its position; the size never
    // changes.
    if (!area.intersects(normal)) normal.moveTopLeft(area.topLeft());
  }
  window.resize(normal.size());
  window.move(normal.topLeft());
  // Comes after the geometry, so that the normal rectangle is set before the window is maximised.
  if (Get(*value, 8) == kShowMaximized) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  return true;
}

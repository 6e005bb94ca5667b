#include "controls/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "platform/Profile.h"

namespace {

constexpr size_t kFields = sizeof(WindowPlacement) / 4;

void ToBytes(const WindowPlacement& p, uint8_t* bytes) {
  uint32_t fields[kFields];
  std::memcpy(fields, &p, sizeof p);
  for (size_t i = 0; i < kFields; ++i)
    for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
}

WindowPlacement FromBytes(const uint8_t* bytes) {
  uint32_t fields[kFields];
  for (size_t i = 0; i < kFields; ++i) {
    fields[i] = 0;
    for (size_t b = 0; b < 4; ++b) fields[i] |= static_cast<uint32_t>(bytes[i * 4 + b]) << (8 * b);
  }
  WindowPlacement p;
  std::memcpy(&p, fields, sizeof p);
  return p;
}

}  // namespace

bool SaveWindowPlacement(const QWidget& window, const std::string& section, const std::string& name) {
  WindowPlacement p;
  const QRect r = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  p.showCmd = window.isMaximized() ? 3 : window.isMinimized() ? 2 : 1;
  p.left = r.left();
  p.top = r.top();
  p.right = r.left() + r.width();
  p.bottom = r.top() + r.height();
  uint8_t bytes[sizeof p];
  ToBytes(p, bytes);
  return Profile::WriteBinary(section, name, bytes, sizeof bytes);
}

bool RestoreWindowPlacement(QWidget& window, const std::string& section, const std::string& name) {
  const auto value = Profile::GetBinary(section, name);
  if (!value || value->size() != sizeof(WindowPlacement)) return false;
  const WindowPlacement p = FromBytes(value->data());
  // A damaged value may hold any numbers: sizes are worked out wide, and one that no window
  // can have (or a corner that a window cannot have) counts as no placement.
  const int64_t width = int64_t{p.right} - p.left;
  const int64_t height = int64_t{p.bottom} - p.top;
  if (width <= 0 || height <= 0 || width > QWIDGETSIZE_MAX || height > QWIDGETSIZE_MAX) return false;
  if (std::abs(int64_t{p.left}) > QWIDGETSIZE_MAX || std::abs(int64_t{p.top}) > QWIDGETSIZE_MAX) return false;
  QRect rect(p.left, p.top, static_cast<int>(width), static_cast<int>(height));
  // A place on no screen (a screen since removed, a damaged value) is brought onto the main one.
  bool onScreen = false;
  for (const QScreen* screen : QGuiApplication::screens())
    onScreen = onScreen || screen->availableGeometry().intersects(rect);
  if (!onScreen)
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      rect.setSize(rect.size().boundedTo(area.size()));
      rect.moveTopLeft(area.topLeft());
    }
  window.setGeometry(rect);
  if (p.showCmd == 3) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  return true;
}

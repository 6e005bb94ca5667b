#include "controls/WindowPlacement.h"

#include <QWidget>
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
  if (p.right <= p.left || p.bottom <= p.top) return false;
  window.setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
  if (p.showCmd == 3) window.setWindowState(window.windowState() | Qt::WindowMaximized);
  return true;
}

/*
 * Turns the flag word of a MsgBox call into a QMessageBox and the clicked button back into a
 * MsgBox answer. Show moves the work to the main thread, where Qt widgets must be used;
 * ShowOnMainThread then builds the box from the button, icon and default bits and runs it modally.
 */
#include "controls/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/MainThreadInvoker.h"

namespace {

struct ButtonSpec {
  QMessageBox::StandardButton button;
  int answer;
};

// The order matters: the default-button flags index into this list and its last entry is the
// fallback answer. It is never empty, as unlisted styles get a single Ok.
std::vector<ButtonSpec> ButtonsOf(unsigned style) {
  using B = QMessageBox;
  switch (style & MsgBox::ButtonMask) {
    case MsgBox::OkCancel: return {{B::Ok, MsgBox::Ok}, {B::Cancel, MsgBox::Cancel}};
    case MsgBox::AbortRetryIgnore:
      return {{B::Abort, MsgBox::Abort}, {B::Retry, MsgBox::Retry}, {B::Ignore, MsgBox::Ignore}};
    case MsgBox::YesNoCancel:
      return {{B::Yes, MsgBox::Yes}, {B::No, MsgBox::No}, {B::Cancel, MsgBox::Cancel}};
    case MsgBox::YesNo: return {{B::Yes, MsgBox::Yes}, {B::No, MsgBox::No}};
    case MsgBox::RetryCancel: return {{B::Retry, MsgBox::Retry}, {B::Cancel, MsgBox::Cancel}};
    default: return {{B::Ok, MsgBox::Ok}};
  }
}

int ShowOnMainThread(const std::string& text, const std::string& caption, unsigned style) {
  // With no active window the parent is null and the box stands on its own.
  QMessageBox box(QApplication::activeWindow());
  box.setText(QString::fromUtf8(text.c_str()));
  box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName()
                                     : QString::fromUtf8(caption.c_str()));
  switch (style & MsgBox::IconMask) {
    case MsgBox::IconError: box.setIcon(QMessageBox::Critical); break;
    case MsgBox::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case MsgBox::IconWarning: box.setIcon(QMessageBox::Warning); break;
    case MsgBox::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  const auto buttons = ButtonsOf(style);
  QMessageBox::StandardButtons all;
  for (const auto& b : buttons) all |= b.button;
  box.setStandardButtons(all);
  size_t def = 0;
  if (style & MsgBox::DefaultButton2) def = 1;
  if (style & MsgBox::DefaultButton3) def = 2;
  // A default beyond the list is ignored: the third button asked of a Yes/No box gives index 2
  // with size 2, and Qt picks the default itself.
  if (def < buttons.size()) box.setDefaultButton(buttons[def].button);
  const int clicked = box.exec();
  for (const auto& b : buttons)
    if (clicked == b.button) return b.answer;
  // Closed without a button: Cancel where the box has it, else its last button (No, Ok).
  for (const auto& b : buttons)
    if (b.answer == MsgBox::Cancel) return MsgBox::Cancel;
  return buttons.back().answer;
}

}  // namespace

int QtMessageBoxHandler::Show(const std::string& text, const std::string& caption,
                              unsigned style) {
  int answer = 0;
  // The lambda writes to this stack frame by reference, so Invoke must not return before it has
  // run.
  MainThread::Invoke([&] { answer = ShowOnMainThread(text, caption, style); });
  return answer;
}

// One message-box function callable from any thread. The user interface installs the handler that
// shows the box (on the main thread, blocking a calling worker); tests install an answerer.
#pragma once

#include <string>

namespace MsgBox {

// Style bits, as the stored texts and callers know them.
enum : unsigned {
  OkOnly = 0x0,
  OkCancel = 0x1,
  AbortRetryIgnore = 0x2,
  YesNoCancel = 0x3,
  YesNo = 0x4,
  RetryCancel = 0x5,
  ButtonMask = 0xF,
  IconError = 0x10,
  IconQuestion = 0x20,
  IconWarning = 0x30,
  IconInformation = 0x40,
  IconMask = 0xF0,
  DefaultButton2 = 0x100,
  DefaultButton3 = 0x200,
  SystemModal = 0x1000,
};

// Answers.
enum Answer : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

class Handler {
public:
  virtual ~Handler() = default;
  virtual int Show(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// Installs the handler (nullptr: none). Returns the previous one. Not owned.
Handler* Install(Handler* handler);

// The answer of the box's default button (the first, or the one DefaultButton2/3 picks).
int DefaultAnswer(unsigned style);

// Shows the box through the installed handler. Without a handler the text goes to standard
// error and the answer is the default button's (see DefaultAnswer).
int Show(const std::string& text, const std::string& caption = {}, unsigned style = OkOnly);

}  // namespace MsgBox

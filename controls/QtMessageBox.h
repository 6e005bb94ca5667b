// The message-box handler of the user interface: shows the box on the main thread, blocking a
// calling worker until the user answers.
#pragma once

#include "platform/MessageBox.h"

class QtMessageBoxHandler : public MsgBox::Handler {
public:
  int Show(const std::string& text, const std::string& caption, unsigned style) override;
};

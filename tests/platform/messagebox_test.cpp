#include <gtest/gtest.h>

#include "platform/MessageBox.h"

// Without a handler (and in the tests' scripted box) the default button answers.
TEST(MessageBoxDefault, TheDefaultButtonGivesTheAnswer) {
  using namespace MsgBox;
  const struct {
    unsigned style;
    int answer;
  } cases[] = {
      {OkOnly, Ok},
      {OkOnly | DefaultButton2, Ok},
      {OkCancel, Ok},
      {OkCancel | DefaultButton2, Cancel},
      {YesNo, Yes},
      {YesNo | DefaultButton2, No},
      {YesNo | DefaultButton3, Yes},  // no third button: the first stays the default
      {YesNoCancel, Yes},
      {YesNoCancel | DefaultButton2, No},
      {YesNoCancel | DefaultButton3 | IconQuestion, Cancel},
      {RetryCancel | DefaultButton2, Cancel},
      {AbortRetryIgnore, Abort},
      {AbortRetryIgnore | DefaultButton2, Retry},
      {AbortRetryIgnore | DefaultButton3, Ignore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(DefaultAnswer(c.style), c.answer);
  }
}

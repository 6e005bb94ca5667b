/*
 * Passes message boxes to the installed handler, or without one prints them and answers from the
 * style bits.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace MsgBox {
namespace {
// A replaced handler must outlive any Show call still running in it.
std::atomic<Handler*> g_handler{nullptr};
}

Handler* Install(Handler* handler) { return g_handler.exchange(handler); }

int DefaultAnswer(unsigned style) {
  // DefaultButton3 picks the third button where there is one; a box without one keeps its first.
  const bool third = (style & DefaultButton3) != 0;
  // The third button outranks the second when both bits are set: 0x303 gives Cancel, 0x304 gives
  // Yes.
  const bool second = !third && (style & DefaultButton2) != 0;
  switch (style & ButtonMask) {
    case YesNo: return second ? No : Yes;
    case YesNoCancel: return third ? Cancel : second ? No : Yes;
    case OkCancel: return second ? Cancel : Ok;
    case RetryCancel: return second ? Cancel : Retry;
    case AbortRetryIgnore: return third ? Ignore : second ? Retry : Abort;
    default: return Ok;
  }
}

int Show(const std::string& text, const std::string& caption, unsigned style) {
  // Loaded once, so a concurrent Install(nullptr) cannot null the pointer between test and call.
  if (Handler* h = g_handler.load()) return h->Show(text, caption, style);
  std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  return DefaultAnswer(style);
}

}  // namespace MsgBox

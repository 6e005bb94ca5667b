#include "freedb/FreedbServices.h"

namespace {
std::atomic<IFreedbDialogs*> g_dialogs{nullptr};
}  // namespace

const char* const theCategoryNames[kCategoryCount] = {
    "Blues", "Classical", "Country", "Folk", "Jazz", "Misc",
    "Newage", "Reggae", "Rock", "Soundtrack", "Data",
};

IFreedbDialogs* SetFreedbDialogs(IFreedbDialogs* dialogs) { return g_dialogs.exchange(dialogs); }
IFreedbDialogs* GetFreedbDialogs() { return g_dialogs.load(); }

bool IsThreadStillActive(FreedbThreadHandle* handle) {
  if (handle == nullptr || !*handle) return false;
  if ((*handle)->running.load(std::memory_order_acquire)) return true;
  handle->reset();
  return false;
}

int FindCategory(const std::string& name) {
  // ASCII only: the names are, and a name that folds onto one only through other letters must
  // not pass as a category.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < kCategoryCount; ++i) {
    const std::string known = theCategoryNames[i];
    if (known.size() != name.size()) continue;
    size_t k = 0;
    while (k < name.size() && lower(name[k]) == lower(known[k])) ++k;
    if (k == name.size()) return static_cast<int>(i);
  }
  return -1;
}

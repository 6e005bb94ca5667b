// CStrPtrVector: a growable array of strings that owns them (the folder listings and the file
// lists of the loaders). Entries may be null.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/Str.h"

class CStrPtrVector {
public:
  CStrPtrVector() = default;
  CStrPtrVector(const CStrPtrVector&) = delete;
  CStrPtrVector& operator=(const CStrPtrVector&) = delete;
  CStrPtrVector(CStrPtrVector&&) noexcept = default;
  CStrPtrVector& operator=(CStrPtrVector&&) noexcept = default;

  void Add(CStr text) { m_items.push_back(std::make_unique<CStr>(std::move(text))); }
  void Add(std::unique_ptr<CStr> text) { m_items.push_back(std::move(text)); }
  int GetSize() const { return static_cast<int>(m_items.size()); }
  bool IsEmpty() const { return m_items.empty(); }
  CStr* operator[](int i) const { return m_items[static_cast<size_t>(i)].get(); }
  void Swap(int a, int b) { std::swap(m_items[static_cast<size_t>(a)], m_items[static_cast<size_t>(b)]); }
  void Clear() { m_items.clear(); }
  // Orders the strings by less(a, b) on their texts; null entries go last.
  template <class Less>
  void Sort(Less less) {
    std::stable_sort(m_items.begin(), m_items.end(), [&](const auto& a, const auto& b) {
      if (!a || !b) return a && !b;
      return less(*a, *b);
    });
  }

  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

private:
  std::vector<std::unique_ptr<CStr>> m_items;
};

/*
 * Keeps album pointers in a deque behind a mutex and builds on it a list that owns its albums.
 * Each change of size is copied into an atomic counter while the mutex is still held, so the count
 * can be read without locking. The list stores copies, looks entries up by signed index and
 * deletes what it removes, while the queue itself deletes nothing.
 */
#include "freedb/AlbumList.h"

#include <algorithm>
#include <new>

// ---- CAlbumQueue --------------------------------------------------------------------------------

CAlbumQueue::~CAlbumQueue() = default;

int CAlbumQueue::PushBack(CAlbumInfo* album) {
  if (album == nullptr) return -1;
  std::lock_guard lock(m_lock);
  const int index = static_cast<int>(m_entries.size());
  m_entries.push_back(album);
  m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
  return index;
}

CAlbumInfo* CAlbumQueue::PopFront() {
  std::lock_guard lock(m_lock);
  if (m_entries.empty()) return nullptr;
  CAlbumInfo* album = m_entries.front();
  m_entries.pop_front();
  m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
  return album;
}

CAlbumInfo* CAlbumQueue::PopBack() {
  std::lock_guard lock(m_lock);
  if (m_entries.empty()) return nullptr;
  CAlbumInfo* album = m_entries.back();
  m_entries.pop_back();
  m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
  return album;
}

void CAlbumQueue::MoveToFront(CAlbumInfo* album) {
  if (album == nullptr) return;
  std::lock_guard lock(m_lock);
  const auto it = std::find(m_entries.begin(), m_entries.end(), album);
  if (it == m_entries.end()) return;
  // Both steps run under one lock and the size ends up as before, so m_count keeps its value.
  m_entries.erase(it);
  m_entries.push_front(album);
}

void CAlbumQueue::EraseAt(uint32_t index) {
  std::lock_guard lock(m_lock);
  if (index >= m_entries.size()) return;
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
  m_count.store(static_cast<uint32_t>(m_entries.size()), std::memory_order_release);
}

CAlbumInfo* CAlbumQueue::At(uint32_t index) const {
  std::lock_guard lock(m_lock);
  return index < m_entries.size() ? m_entries[index] : nullptr;
}

// ---- CAlbumList ---------------------------------------------------------------------------------

CAlbumList::~CAlbumList() { Clear(); }

int CAlbumList::AddAlbum(const CAlbumInfo& album) {
  CAlbumInfo* copy = new (std::nothrow) CAlbumInfo;
  if (copy == nullptr) return -1;
  copy->Assign(album);
  return m_queue.PushBack(copy);
}

const CAlbumInfo& CAlbumList::GetAt(int index) const {
  if (index < 0) return theWrongAlbum;
  // The lock covers only the lookup; the returned reference lasts until the entry's album is
  // deleted.
  const CAlbumInfo* album = m_queue.At(static_cast<uint32_t>(index));
  return album != nullptr ? *album : theWrongAlbum;
}

CAlbumInfo* CAlbumList::GetEditable(int index) {
  if (index < 0) return nullptr;
  return m_queue.At(static_cast<uint32_t>(index));
}

void CAlbumList::RemoveAt(int index) {
  if (index < 0) return;
  CAlbumInfo* album = m_queue.At(static_cast<uint32_t>(index));
  if (album == nullptr && static_cast<uint32_t>(index) >= m_queue.GetCount()) return;
  // Lookup and erase lock separately, so the index must still mean the same entry here, or the
  // album deleted next would not be the one taken out of the queue.
  m_queue.EraseAt(static_cast<uint32_t>(index));
  delete album;
}

void CAlbumList::Clear() {
  while (CAlbumInfo* album = m_queue.PopBack()) delete album;
}

// The list into which every album source delivers the albums it finds, and the queue of album
// pointers behind it, which the album manager's retrieval threads also use as a work queue
// (one thread fills it, several take albums from its front, the window moves one to the front).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "freedb/AlbumInfo.h"

// Album pointers in order of arrival; does not own the albums. Every operation takes the
// queue's lock for its own duration, so that the work-queue threads never see it half changed;
// what an entry points to is the caller's business.
class CAlbumQueue {
public:
  CAlbumQueue() = default;
  CAlbumQueue(const CAlbumQueue&) = delete;
  CAlbumQueue& operator=(const CAlbumQueue&) = delete;
  ~CAlbumQueue();

  // -1 for a null pointer; else the index of the appended entry.
  int PushBack(CAlbumInfo* album);
  // Removes and returns the first entry (the caller takes the album over); null when empty.
  CAlbumInfo* PopFront();
  // Moves the entry holding this pointer to the front; nothing when null or absent.
  void MoveToFront(CAlbumInfo* album);
  // Removes the entry (not its album); nothing for an index out of range.
  void EraseAt(uint32_t index);
  // The entry at the index; null for an index out of range.
  CAlbumInfo* At(uint32_t index) const;
  // Removes and returns the last entry; null when empty.
  CAlbumInfo* PopBack();
  uint32_t GetCount() const { return m_count.load(std::memory_order_acquire); }

private:
  mutable std::mutex m_lock;
  std::deque<CAlbumInfo*> m_entries;
  std::atomic<uint32_t> m_count{0};
};

class CAlbumList {
public:
  CAlbumList() = default;
  CAlbumList(const CAlbumList&) = delete;
  CAlbumList& operator=(const CAlbumList&) = delete;
  virtual ~CAlbumList();

  // Appends a copy of the album (CAlbumInfo::Assign); the new entry's index, -1 when no copy
  // could be made. The album tree overrides it to show each album as it arrives.
  virtual int AddAlbum(const CAlbumInfo& album);

  // The album of the entry; theWrongAlbum for an index out of range.
  const CAlbumInfo& GetAt(int index) const;
  // The album of the entry for changing it in place; null for an index out of range.
  CAlbumInfo* GetEditable(int index);
  // Deletes the album of the entry and removes the entry; nothing for a bad index.
  void RemoveAt(int index);
  // Deletes every album, last to first, and empties the list.
  void Clear();
  int GetCount() const { return static_cast<int>(m_queue.GetCount()); }
  bool IsEmpty() const { return m_queue.GetCount() == 0; }

  CAlbumQueue& GetQueue() { return m_queue; }

private:
  CAlbumQueue m_queue;
};

// The album tree of the album manager's tabs: a set of freedb albums grouped by up to four
// levels (category, artist, album title, disc id) in the order of "FreeDB" "TreeFormat", with an
// icon per retrieval state, a filter against a reference album and per-node context menus.
// The tree is also its tab's album store: album sources pour their results into it.
//
// The albums and the items belong to the window's thread. An album source on a worker thread
// hands each album over as a copy, queued for the window's thread; the filter thread tests a
// snapshot and hands back the indexes that passed. No lock is held across a call into the
// window, and the window never waits for a worker.
#pragma once

#include <QPixmap>
#include <QTreeView>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/Commands.h"

class CFreedbMenu;
#include "freedb/AlbumList.h"

// Notification codes to the owner.
constexpr int ATN_CONTENTCHANGED = -420;
constexpr int ATN_FILTERDONE = -421;

// Level codes of the tree format.
enum TreeLevel : int { kLevelCategory = 1, kLevelArtist = 2, kLevelTitle = 3, kLevelDiscId = 4 };

// Album item states.
enum AlbumState : int {
  kStateHasTracks = 0,
  kStateNoTracks = 1,
  kStateFailed = 2,
  kStateRetrieving = 3,
};

// Filter flags.
constexpr int kFilterTrackCount = 1;
constexpr int kFilterTrackLengths = 2;
// Largest difference of two track lengths that still matches: two seconds.
constexpr uint32_t kTrackLengthTolerance = 150;

class CAlbumsTreeCtrl : public QTreeView, public CAlbumList, public ICommandTarget {
public:
  explicit CAlbumsTreeCtrl(QWidget* parent = nullptr);
  ~CAlbumsTreeCtrl() override;

  // Reads "FreeDB" "TreeFormat" (taken only when exactly 16 bytes).
  void LoadSettings();
  // The four level codes in display order, -1 ending the list early; writable.
  std::array<int, 4>& GetTreeFormat() { return m_treeFormat; }

  // The sink of album sources, on any thread. On the window's thread the album is shown at
  // once when it passes the filter (its index is returned) or only stored (1); from another
  // thread a copy is queued for the window's thread and 1 returned.
  int AddAlbum(const CAlbumInfo& album) override;
  // Shows an album; index -1 stores a copy first. The number of stored albums minus 1, -1 when
  // no copy could be stored.
  virtual int InsertAlbum(const CAlbumInfo& album, int index);
  // Deletes every album and item.
  void RemoveAllAlbums();
  // Replaces the stored album of the same disc id and category, else adds the album.
  void UpdateAlbum(const CAlbumInfo& album);
  // Deletes the item of the first stored album of the same category and disc id; 0 when none.
  int DeleteAlbum(const CAlbumInfo& album);
  // Frees the album of an album item (its index then yields theWrongAlbum), deletes the item
  // and every ancestor left without children. Returns 1; 0 for a group node or no item.
  int DeleteAlbumItem(const QModelIndex& item);
  // The album's item shows the state; an album that is not shown but now passes the filter is
  // inserted (0 is returned then). States outside 0-3 change nothing.
  int SetAlbumState(const CAlbumInfo& album, int state);
  int SetAlbumState(int albumIndex, int state);

  // The album at an index; theWrongAlbum for a bad or freed one.
  const CAlbumInfo& GetAlbum(int index) const;

  void SetBusy(bool busy) { m_busy = busy; }
  bool IsBusy() const { return m_busy; }
  void SetOriginLevel(bool on) { m_originLevel = on; }
  bool HasOriginLevel() const { return m_originLevel; }
  void SetLevelToggleMode(bool on) { m_levelToggleMode = on; }
  void SetMenuIds(unsigned albumMenu, unsigned groupMenu) {
    m_albumMenuId = albumMenu;
    m_groupMenuId = groupMenu;
  }

  // The filter works on the tree's own copy of the reference album (null: no filtering).
  void SetReferenceAlbum(const CAlbumInfo* album);
  const CAlbumInfo* GetReferenceAlbum() const { return m_reference.get(); }
  void SetFilterFlags(int flags) { m_filterFlags = flags; }
  int GetFilterFlags() const { return m_filterFlags; }
  bool MatchesFilter(const CAlbumInfo& album) const;
  // Track by track over the shorter list, lengths in frames within two seconds of each other.
  static bool TrackLengthsMatch(const std::vector<uint32_t>& lengths, const std::vector<uint32_t>& reference);

  // Rebuilds the items from every stored album that passes the filter, on the filter thread;
  // nothing while a run is active. ATN_FILTERDONE when it is done.
  void StartFilter();
  bool IsFilterRunning() const;
  void StopFilter();
  int64_t GetMatchedCount() const { return m_matched; }
  int64_t GetFilterProgress() const { return m_filterProgress.load(); }

  // Items.
  int GetSelectedAlbumIndex() const;
  int GetItemAlbumIndex(const QModelIndex& item) const;
  const CAlbumInfo& GetItemAlbum(const QModelIndex& item) const;
  bool IsAlbumItem(const QModelIndex& item) const;
  QModelIndex FindAlbumItem(int albumIndex, const QModelIndex& start = {}) const;
  bool SelectAlbum(int albumIndex, const QModelIndex& start = {});
  int GetItemLevel(const QModelIndex& item) const;
  QString GetItemText(const QModelIndex& item) const;
  // The item's image index (see AlbumTreeImages) and bold state.
  int GetItemImage(const QModelIndex& item) const;
  bool IsItemBold(const QModelIndex& item) const;
  int GetItemCount() const;  // every item, group nodes included
  // State images (index 0 unused) shown in place of the item pictures; every new item starts
  // with state image 1.
  void SetStateImageList(std::vector<QPixmap> images);
  int GetItemStateImage(const QModelIndex& item) const;
  void SetItemStateImage(const QModelIndex& item, int image);

  // Expands or collapses the item, its following siblings and everything below them, and the
  // parent; no item: the whole tree.
  void ExpandBranch(bool expand, const QModelIndex& item = {});
  // Runs the owner's selection handling anew for the selected item.
  void RefreshSelection();

  // ID_FREEDB_EXPAND_ALL, ID_FREEDB_COLLAPSE_ALL, ID_FREEDB_EXPAND and ID_FREEDB_COLLAPSE; others go to
  // the parent window.
  bool OnCommand(unsigned id) override;

  // The albums that workers have queued are shown now (the window's thread runs this by itself
  // as soon as it gets to it).
  void FlushPendingAlbums();

  // The owner's side.
  std::function<void(CAlbumsTreeCtrl&, int code)> onNotify;
  // A context-menu request with no item selected, at a point in the parent's coordinates.
  std::function<void(const QPoint&)> onRButtonUp;
  // Whether the FreeDB Editor holds unsaved changes of its current album.
  std::function<bool()> hasUnsavedChanges;
  // The selection changed (also through RefreshSelection); the selected album index or -1.
  std::function<void(int albumIndex)> onSelectionChanged;
  // Asked before the selection leaves an album item; false keeps it there.
  std::function<bool(const QModelIndex& previous)> onSelectionChanging;

  // Opens the context menu for the selection (as a right click or the menu key does).
  void OpenContextMenu(const QPoint& globalPos);
  // Loads the selected item's album or group menu with the commands that apply enabled; false
  // when nothing is selected.
  bool PrepareMenu(CFreedbMenu& menu) const;

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  class Model;
  struct Node;

  void Notify(int code);
  Node* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const Node* node) const;
  bool HasTrackList(const CAlbumInfo& album) const;
  void ApplyState(Node* leaf, int state);
  void RemoveWithEmptyAncestors(Node* node);
  // The first stored album of the same disc id and category (letter case aside); -1 if none.
  int FindStoredAlbum(const CAlbumInfo& album) const;
  void InsertBatch(const std::vector<int>& indexes);
  void RestoreExpansion();
  void OnFilterResults(uint64_t generation, const std::vector<int>& passed);

  std::unique_ptr<Model> m_model;
  std::array<int, 4> m_treeFormat{kLevelCategory, kLevelArtist, kLevelTitle, -1};
  bool m_settingsLoaded = false;
  std::unique_ptr<CAlbumInfo> m_reference;
  int m_filterFlags = 0;
  int64_t m_matched = 0;
  std::atomic<int64_t> m_filterProgress{0};
  unsigned m_albumMenuId = 0;
  unsigned m_groupMenuId = 0;
  bool m_levelToggleMode = false;
  bool m_busy = false;
  bool m_originLevel = false;
  bool m_menuOpen = false;
  bool m_restoringCurrent = false;
  std::vector<char> m_freed;  // by album index: the slot's album was deleted

  // Albums queued by workers.
  std::mutex m_pendingLock;
  std::vector<CAlbumInfo> m_pending;
  bool m_flushPosted = false;

  // The filter thread.
  std::thread m_filterThread;
  std::atomic<bool> m_filterRunning{false};
  std::atomic<int> m_filterStop{0};
  uint64_t m_filterGeneration = 0;
};

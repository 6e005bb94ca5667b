#include "albummanager/AlbumsTreeCtrl.h"

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QFont>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <algorithm>
#include <cstring>

#include "albummanager/AlbumIcons.h"
#include "albummanager/FreedbMenu.h"
#include "core/Lng.h"
#include "freedb/FreedbServices.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/QueuedCall.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

namespace {

// Batches of queued albums at least this large are shown with one rebuild of the view.
constexpr size_t kBulkThreshold = 32;
constexpr int kOriginImage = 24;

int LevelBase(int code) { return 6 * (code - 1); }

QString LevelText(const CAlbumInfo& album, int code) {
  switch (code) {
    case kLevelCategory: return QString::fromStdString(album.GetCategory());
    case kLevelArtist: return QString::fromStdString(album.GetArtist());
    case kLevelTitle: return QString::fromStdString(album.GetTitle());
    case kLevelDiscId: return QString::fromStdString(album.GetDiscId());
    default: return {};
  }
}

bool SameText(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// What the filter needs of an album: a snapshot that the filter thread can test on its own.
struct FilterKey {
  bool wrong = false;
  bool hasTracks = false;
  std::vector<uint32_t> lengths;
};

FilterKey KeyOf(const CAlbumInfo& album) {
  FilterKey key;
  key.wrong = IsWrongAlbum(album);
  key.hasTracks = album.IsValid() && album.GetTrackCount() > 0;
  key.lengths.reserve(static_cast<size_t>(album.GetTrackCount()));
  for (int i = 0; i < album.GetTrackCount(); ++i) key.lengths.push_back(album.TrackAt(i).GetLengthFrames());
  return key;
}

bool Matches(const FilterKey& album, const FilterKey* reference, int flags) {
  if (reference == nullptr) return true;
  if (flags != 0 && !album.hasTracks) return false;
  if (album.wrong) return false;
  if ((flags & kFilterTrackCount) && album.lengths.size() != reference->lengths.size()) return false;
  if ((flags & kFilterTrackLengths) && !CAlbumsTreeCtrl::TrackLengthsMatch(album.lengths, reference->lengths))
    return false;
  return true;
}

}  // namespace

// ---- The item model -----------------------------------------------------------------------------

struct CAlbumsTreeCtrl::Node {
  QString text;
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  int album = -1;  // -1: a group node
  int image = 0;
  int levelCode = 0;  // of a leaf: the level whose images it shows
  int stateImage = 0;  // with a state image list: 1 off, 2 on
  bool bold = false;
  bool expanded = true;
  bool needsSort = false;
  mutable bool rowsDirty = false;
  mutable int row = 0;
  // Group children by their case-folded text; origin nodes by their exact text.
  QHash<QString, Node*> groups;

  int Row() const {
    if (parent != nullptr && parent->rowsDirty) {
      for (size_t i = 0; i < parent->children.size(); ++i)
        parent->children[i]->row = static_cast<int>(i);
      parent->rowsDirty = false;
    }
    return row;
  }
};

class CAlbumsTreeCtrl::Model : public QAbstractItemModel {
public:
  // Replaces the pictures of the items (level-toggle mode); index 0 is not used.
  std::vector<QPixmap> stateImages;
  Model() : root(std::make_unique<Node>()) {}

  QModelIndex IndexOf(const Node* node) const {
    if (node == nullptr || node == root.get()) return {};
    return createIndex(node->Row(), 0, const_cast<Node*>(node));
  }
  Node* NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root.get();
  }

  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    const Node* p = NodeOf(parent);
    if (column != 0 || row < 0 || static_cast<size_t>(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)].get());
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid()) return {};
    return IndexOf(NodeOf(child)->parent);
  }
  int rowCount(const QModelIndex& parent) const override {
    if (parent.column() > 0) return 0;
    return static_cast<int>(NodeOf(parent)->children.size());
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const Node* node = NodeOf(index);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole: return node->text;
      case Qt::DecorationRole: {
        if (!stateImages.empty()) {
          const size_t s = static_cast<size_t>(node->stateImage);
          return s < stateImages.size() ? QVariant(stateImages[s]) : QVariant();
        }
        const auto& images = AlbumTreeImages();
        const size_t i = static_cast<size_t>(node->image);
        return i < images.size() ? QVariant(images[i]) : QVariant();
      }
      case Qt::FontRole:
        if (node->bold) {
          QFont font;
          font.setBold(true);
          return font;
        }
        return {};
      case Qt::UserRole: return node->album;
      default: return {};
    }
  }

  // Sorted position among the parent's children; equal texts go after those already there.
  // In a bulk change the child is appended and the parent sorted once at the end.
  Node* Insert(Node* parent, std::unique_ptr<Node> node) {
    node->parent = parent;
    if (!stateImages.empty() && node->stateImage == 0) node->stateImage = 1;
    Node* raw = node.get();
    auto& list = parent->children;
    size_t pos = list.size();
    if (bulk > 0) {
      parent->needsSort = true;
      sortPending.push_back(parent);
    } else {
      pos = static_cast<size_t>(
          std::upper_bound(list.begin(), list.end(), raw->text,
                           [](const QString& text, const std::unique_ptr<Node>& other) {
                             return text.compare(other->text, Qt::CaseInsensitive) < 0;
                           }) -
          list.begin());
      beginInsertRows(IndexOf(parent), static_cast<int>(pos), static_cast<int>(pos));
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), std::move(node));
    parent->rowsDirty = true;
    if (bulk == 0) endInsertRows();
    ++count;
    return raw;
  }

  void Remove(Node* node) {
    Node* parent = node->parent;
    const int row = node->Row();
    for (auto it = parent->groups.begin(); it != parent->groups.end(); ++it) {
      if (it.value() == node) {
        parent->groups.erase(it);
        break;
      }
    }
    if (bulk == 0) beginRemoveRows(IndexOf(parent), row, row);
    count -= Count(node);
    parent->children.erase(parent->children.begin() + row);
    parent->rowsDirty = true;
    if (bulk == 0) endRemoveRows();
  }

  void Changed(Node* node) {
    if (bulk > 0) return;
    const QModelIndex index = IndexOf(node);
    emit dataChanged(index, index);
  }

  void Clear() {
    beginResetModel();
    root = std::make_unique<Node>();
    sortPending.clear();
    count = 0;
    endResetModel();
  }

  void BeginBulk() {
    if (bulk++ == 0) beginResetModel();
  }
  void EndBulk() {
    if (--bulk != 0) return;
    const auto less = [](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) {
      return a->text.compare(b->text, Qt::CaseInsensitive) < 0;
    };
    for (Node* parent : sortPending) {
      if (!parent->needsSort) continue;
      parent->needsSort = false;
      std::stable_sort(parent->children.begin(), parent->children.end(), less);
      parent->rowsDirty = true;
    }
    sortPending.clear();
    endResetModel();
  }

  static int Count(const Node* node) {
    int n = 1;
    for (const auto& child : node->children) n += Count(child.get());
    return n;
  }

  std::unique_ptr<Node> root;
  std::vector<Node*> sortPending;
  int bulk = 0;
  int count = 0;
};

// ---- The tree -----------------------------------------------------------------------------------

CAlbumsTreeCtrl::CAlbumsTreeCtrl(QWidget* parent) : QTreeView(parent), m_model(new Model) {
  setModel(m_model.get());
  setHeaderHidden(true);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 16));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (index.isValid()) NodeOf(index)->expanded = true;
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (index.isValid()) NodeOf(index)->expanded = false;
  });
}

CAlbumsTreeCtrl::~CAlbumsTreeCtrl() {
  StopFilter();
  if (m_filterThread.joinable()) m_filterThread.join();
  // Dropping the model moves the selection; the owner, already half destroyed, hears nothing.
  onSelectionChanged = nullptr;
  onNotify = nullptr;
  setModel(nullptr);
}

CAlbumsTreeCtrl::Node* CAlbumsTreeCtrl::NodeOf(const QModelIndex& index) const {
  return m_model->NodeOf(index);
}

QModelIndex CAlbumsTreeCtrl::IndexOf(const Node* node) const { return m_model->IndexOf(node); }

void CAlbumsTreeCtrl::LoadSettings() {
  m_settingsLoaded = true;
  const auto value = Profile::GetBinary("FreeDB", "TreeFormat");
  if (!value || value->size() != 16) return;
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t* p = value->data() + 4 * i;
    m_treeFormat[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                           static_cast<uint32_t>(p[2]) << 16 |
                                           static_cast<uint32_t>(p[3]) << 24);
  }
}

void CAlbumsTreeCtrl::Notify(int code) {
  if (m_model->bulk > 0 && code == ATN_CONTENTCHANGED) return;  // once at the end of the batch
  if (onNotify) onNotify(*this, code);
}

bool CAlbumsTreeCtrl::HasTrackList(const CAlbumInfo& album) const {
  return album.IsValid() && album.GetTrackCount() > 0;
}

const CAlbumInfo& CAlbumsTreeCtrl::GetAlbum(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_freed.size() || m_freed[static_cast<size_t>(index)])
    return theWrongAlbum;
  return GetAt(index);
}

// ---- Adding -------------------------------------------------------------------------------------

int CAlbumsTreeCtrl::AddAlbum(const CAlbumInfo& album) {
  if (thread() != QThread::currentThread()) {
    bool post = false;
    {
      std::lock_guard lock(m_pendingLock);
      m_pending.push_back(album);
      post = !m_flushPosted;
      m_flushPosted = true;
    }
    // Queued with the tree as context: a tree that is gone by then drops the call.
    if (post) PostQueuedCall(this, [this] { FlushPendingAlbums(); });
    return 1;
  }
  if (MatchesFilter(album)) {
    ++m_matched;
    return InsertAlbum(album, -1);
  }
  const int index = CAlbumList::AddAlbum(album);
  if (index < 0) return 0;
  m_freed.resize(static_cast<size_t>(GetCount()), 0);
  Notify(ATN_CONTENTCHANGED);
  return 1;
}

void CAlbumsTreeCtrl::FlushPendingAlbums() {
  std::vector<CAlbumInfo> batch;
  {
    std::lock_guard lock(m_pendingLock);
    batch.swap(m_pending);
    m_flushPosted = false;
  }
  if (batch.empty()) return;
  const bool bulk = batch.size() >= kBulkThreshold;
  if (bulk) m_model->BeginBulk();
  for (const CAlbumInfo& album : batch) AddAlbum(album);
  if (bulk) {
    m_model->EndBulk();
    RestoreExpansion();
    Notify(ATN_CONTENTCHANGED);
  }
}

int CAlbumsTreeCtrl::InsertAlbum(const CAlbumInfo& album, int index) {
  if (!m_settingsLoaded) LoadSettings();
  Node* parent = m_model->root.get();
  if (m_originLevel) {
    const unsigned textId = album.GetOrigin() == kOriginCdPlayerIni      ? kStrFromCdPlayerIni
                            : album.GetOrigin() == kOriginLocalDatabase ? kStrFromLocalDatabase
                                                                        : kStrFromFreedbServer;
    const QString text = QString::fromStdString(CFreedbLngString(textId).GetText());
    Node* origin = parent->groups.value(text, nullptr);
    if (origin == nullptr) {
      auto node = std::make_unique<Node>();
      node->text = text;
      node->image = kOriginImage;
      origin = m_model->Insert(parent, std::move(node));
      parent->groups.insert(text, origin);
    }
    parent = origin;
  }
  std::vector<Node*> expand;
  Node* leaf = nullptr;
  int leafCode = kLevelCategory;
  for (int c = 0; c < 4; ++c) {
    const int code = m_treeFormat[static_cast<size_t>(c)];
    if (code < kLevelCategory || code > kLevelDiscId) break;  // an unknown code ends the levels
    const bool last = c == 3 || m_treeFormat[static_cast<size_t>(c) + 1] == -1;
    const QString text = LevelText(album, code);
    const QString key = text.toCaseFolded();
    Node* node = last ? nullptr : parent->groups.value(key, nullptr);
    if (node == nullptr) {
      auto fresh = std::make_unique<Node>();
      fresh->text = text;
      fresh->image = LevelBase(code) + 2;
      node = m_model->Insert(parent, std::move(fresh));
      if (!last) parent->groups.insert(key, node);
      if (parent != m_model->root.get()) expand.push_back(parent);
    }
    leafCode = code;
    leaf = node;
    if (last) break;
    parent = node;
  }
  if (leaf == nullptr) return GetCount() - 1;
  if (index == -1) {
    index = CAlbumList::AddAlbum(album);
    if (index < 0) {
      RemoveWithEmptyAncestors(leaf);
      return -1;
    }
    m_freed.resize(static_cast<size_t>(GetCount()), 0);
  }
  leaf->album = index;
  leaf->levelCode = leafCode;
  ApplyState(leaf, HasTrackList(GetAlbum(index)) ? kStateHasTracks : kStateNoTracks);
  for (Node* node : expand) {
    node->expanded = true;
    if (m_model->bulk == 0) setExpanded(IndexOf(node), true);
  }
  Notify(ATN_CONTENTCHANGED);
  return GetCount() - 1;
}

void CAlbumsTreeCtrl::ApplyState(Node* leaf, int state) {
  if (state < kStateHasTracks || state > kStateRetrieving) return;
  const int base = LevelBase(leaf->levelCode);
  static constexpr int kOffset[] = {2, 0, 4, 0};
  leaf->image = base + kOffset[state];
  leaf->bold = state == kStateRetrieving;
  m_model->Changed(leaf);
}

void CAlbumsTreeCtrl::RestoreExpansion() {
  // One pass over the whole tree is far cheaper than expanding node by node.
  expandAll();
  std::vector<const Node*> stack{m_model->root.get()};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    for (const auto& child : node->children) {
      if (child->children.empty()) continue;
      if (!child->expanded) {
        collapse(IndexOf(child.get()));
        child->expanded = false;  // collapse() reports it, but keep it explicit
      }
      stack.push_back(child.get());
    }
  }
}

// ---- Removing and updating ----------------------------------------------------------------------

void CAlbumsTreeCtrl::RemoveAllAlbums() {
  ++m_filterGeneration;  // results of a running filter no longer apply
  m_originLevel = false;
  m_matched = 0;
  m_model->Clear();
  Clear();
  m_freed.clear();
  Notify(ATN_CONTENTCHANGED);
}

int CAlbumsTreeCtrl::FindStoredAlbum(const CAlbumInfo& album) const {
  for (int i = 0; i < GetCount(); ++i) {
    const CAlbumInfo& stored = GetAlbum(i);
    if (!IsWrongAlbum(stored) && SameText(stored.GetDiscId(), album.GetDiscId()) &&
        SameText(stored.GetCategory(), album.GetCategory()))
      return i;
  }
  return -1;
}

void CAlbumsTreeCtrl::UpdateAlbum(const CAlbumInfo& album) {
  const int index = FindStoredAlbum(album);
  if (index < 0) {
    AddAlbum(album);
    return;
  }
  GetEditable(index)->Assign(album);
  if (GetSelectedAlbumIndex() == index) RefreshSelection();
}

int CAlbumsTreeCtrl::DeleteAlbum(const CAlbumInfo& album) {
  const int index = FindStoredAlbum(album);
  const QModelIndex item = index >= 0 ? FindAlbumItem(index) : QModelIndex();
  return item.isValid() ? DeleteAlbumItem(item) : 0;
}

void CAlbumsTreeCtrl::RemoveWithEmptyAncestors(Node* node) {
  Node* parent = node->parent;
  m_model->Remove(node);
  while (parent != nullptr && parent != m_model->root.get() && parent->children.empty()) {
    Node* up = parent->parent;
    m_model->Remove(parent);
    parent = up;
  }
}

int CAlbumsTreeCtrl::DeleteAlbumItem(const QModelIndex& item) {
  if (!IsAlbumItem(item)) return 0;
  Node* node = NodeOf(item);
  if (static_cast<size_t>(node->album) < m_freed.size()) {
    // The slot stays so that the indexes held by other items keep their albums.
    m_freed[static_cast<size_t>(node->album)] = 1;
    if (CAlbumInfo* album = GetEditable(node->album)) album->Clear();
  }
  RemoveWithEmptyAncestors(node);
  --m_matched;
  Notify(ATN_CONTENTCHANGED);
  return 1;
}

int CAlbumsTreeCtrl::SetAlbumState(const CAlbumInfo& album, int state) {
  for (int i = 0; i < GetCount(); ++i)
    if (&GetAt(i) == &album) return SetAlbumState(i, state);
  return SetAlbumState(-1, state);
}

int CAlbumsTreeCtrl::SetAlbumState(int albumIndex, int state) {
  const QModelIndex item = albumIndex >= 0 ? FindAlbumItem(albumIndex) : QModelIndex();
  if (item.isValid()) {
    ApplyState(NodeOf(item), state);
    if (item == currentIndex()) RefreshSelection();
    return 1;
  }
  // An album hidden because the track-length filter needs a track list shows once it has one.
  const CAlbumInfo& album = GetAlbum(albumIndex);
  if (albumIndex >= 0 && HasTrackList(album) && m_filterFlags != 0 && MatchesFilter(album)) {
    ++m_matched;
    InsertAlbum(album, albumIndex);
  }
  return 0;
}

// ---- Filter -------------------------------------------------------------------------------------

void CAlbumsTreeCtrl::SetReferenceAlbum(const CAlbumInfo* album) {
  if (album == nullptr) {
    m_reference.reset();
    return;
  }
  auto copy = std::make_unique<CAlbumInfo>();
  copy->Assign(*album);
  m_reference = std::move(copy);
}

bool CAlbumsTreeCtrl::MatchesFilter(const CAlbumInfo& album) const {
  if (!m_reference) return true;
  const FilterKey reference = KeyOf(*m_reference);
  return Matches(KeyOf(album), &reference, m_filterFlags);
}

bool CAlbumsTreeCtrl::TrackLengthsMatch(const std::vector<uint32_t>& lengths,
                                        const std::vector<uint32_t>& reference) {
  const size_t n = std::min(lengths.size(), reference.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = lengths[i], b = reference[i];
    if ((a > b ? a - b : b - a) > kTrackLengthTolerance) return false;
  }
  return true;
}

bool CAlbumsTreeCtrl::IsFilterRunning() const { return m_filterRunning.load(); }

void CAlbumsTreeCtrl::StopFilter() {
  if (m_filterRunning.load()) m_filterStop.store(1);
}

void CAlbumsTreeCtrl::StartFilter() {
  if (m_filterRunning.load()) return;
  if (m_filterThread.joinable()) m_filterThread.join();  // finished already
  const uint64_t generation = ++m_filterGeneration;
  m_model->Clear();
  m_matched = 0;
  m_filterProgress.store(0);
  m_filterStop.store(0);

  // The thread tests a snapshot, so that it never reads an album the window changes.
  auto keys = std::make_shared<std::vector<FilterKey>>();
  keys->reserve(static_cast<size_t>(GetCount()));
  for (int i = 0; i < GetCount(); ++i) keys->push_back(KeyOf(GetAlbum(i)));
  std::shared_ptr<const FilterKey> reference;
  if (m_reference) reference = std::make_shared<FilterKey>(KeyOf(*m_reference));
  const int flags = m_filterFlags;

  m_filterRunning.store(true);
  m_filterThread = std::thread([this, keys, reference, flags, generation] {
    std::vector<int> passed;
    try {
      for (size_t i = 0; i < keys->size(); ++i) {
        if (m_filterStop.load()) break;
        m_filterProgress.store(static_cast<int64_t>(i));
        if (Matches((*keys)[i], reference.get(), flags)) passed.push_back(static_cast<int>(i));
      }
    } catch (...) {
      MsgBox::Show(kFreedbExceptionText);
    }
    m_filterStop.store(0);
    m_filterRunning.store(false);
    // Queued with the tree as context; the tree's destructor joins this thread first.
    PostQueuedCall(this, [this, generation, passed = std::move(passed)] { OnFilterResults(generation, passed); });
  });
}

void CAlbumsTreeCtrl::OnFilterResults(uint64_t generation, const std::vector<int>& passed) {
  // Albums replaced meanwhile: the run's indexes no longer apply, but the run is over.
  if (generation == m_filterGeneration) {
    InsertBatch(passed);
    if (m_matched == 0) Notify(ATN_CONTENTCHANGED);
  }
  Notify(ATN_FILTERDONE);
}

void CAlbumsTreeCtrl::InsertBatch(const std::vector<int>& indexes) {
  const bool bulk = indexes.size() >= kBulkThreshold;
  if (bulk) m_model->BeginBulk();
  for (const int index : indexes) {
    const CAlbumInfo& album = GetAlbum(index);
    if (IsWrongAlbum(album)) continue;  // deleted meanwhile
    ++m_matched;
    InsertAlbum(album, index);
  }
  if (bulk) {
    m_model->EndBulk();
    RestoreExpansion();
    Notify(ATN_CONTENTCHANGED);
  }
}

// ---- Items --------------------------------------------------------------------------------------

int CAlbumsTreeCtrl::GetItemAlbumIndex(const QModelIndex& item) const {
  return item.isValid() ? NodeOf(item)->album : -1;
}

int CAlbumsTreeCtrl::GetSelectedAlbumIndex() const { return GetItemAlbumIndex(currentIndex()); }

const CAlbumInfo& CAlbumsTreeCtrl::GetItemAlbum(const QModelIndex& item) const {
  return GetAlbum(GetItemAlbumIndex(item));
}

bool CAlbumsTreeCtrl::IsAlbumItem(const QModelIndex& item) const {
  return GetItemAlbumIndex(item) >= 0;
}

QModelIndex CAlbumsTreeCtrl::FindAlbumItem(int albumIndex, const QModelIndex& start) const {
  if (albumIndex < 0) return {};
  std::vector<const Node*> stack;
  const Node* first = NodeOf(start);
  stack.push_back(first);
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (node->album == albumIndex && node != m_model->root.get()) return IndexOf(node);
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
  }
  return {};
}

bool CAlbumsTreeCtrl::SelectAlbum(int albumIndex, const QModelIndex& start) {
  const QModelIndex item = FindAlbumItem(albumIndex, start);
  if (!item.isValid()) return false;
  setCurrentIndex(item);
  scrollTo(item);
  return true;
}

int CAlbumsTreeCtrl::GetItemLevel(const QModelIndex& item) const {
  int level = 0;
  for (QModelIndex p = item.parent(); p.isValid(); p = p.parent()) ++level;
  return level;
}

QString CAlbumsTreeCtrl::GetItemText(const QModelIndex& item) const {
  return item.isValid() ? NodeOf(item)->text : QString();
}

int CAlbumsTreeCtrl::GetItemImage(const QModelIndex& item) const {
  return item.isValid() ? NodeOf(item)->image : -1;
}

bool CAlbumsTreeCtrl::IsItemBold(const QModelIndex& item) const {
  return item.isValid() && NodeOf(item)->bold;
}

int CAlbumsTreeCtrl::GetItemCount() const { return m_model->count; }

void CAlbumsTreeCtrl::ExpandBranch(bool expand, const QModelIndex& item) {
  QModelIndex first = item.isValid() ? item : m_model->index(0, 0, {});
  if (!first.isValid()) return;
  if (first.parent().isValid()) setExpanded(first.parent(), expand);
  const Node* parent = NodeOf(first)->parent;
  for (size_t i = static_cast<size_t>(first.row()); i < parent->children.size(); ++i) {
    const Node* node = parent->children[i].get();
    if (node->children.empty()) continue;
    setExpanded(IndexOf(node), expand);
    ExpandBranch(expand, IndexOf(node->children.front().get()));
  }
}

void CAlbumsTreeCtrl::RefreshSelection() {
  if (onSelectionChanged) onSelectionChanged(GetSelectedAlbumIndex());
}

void CAlbumsTreeCtrl::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (m_restoringCurrent) return;
  if (previous.isValid() && current != previous && IsAlbumItem(previous) && onSelectionChanging &&
      !onSelectionChanging(previous)) {
    m_restoringCurrent = true;
    selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
    m_restoringCurrent = false;
    return;
  }
  if (onSelectionChanged) onSelectionChanged(GetItemAlbumIndex(current));
}

bool CAlbumsTreeCtrl::OnCommand(unsigned id) {
  switch (id) {
    case ID_FREEDB_EXPAND_ALL:
    case ID_FREEDB_COLLAPSE_ALL:
      ExpandBranch(id == ID_FREEDB_EXPAND_ALL);
      break;
    case ID_FREEDB_EXPAND:
    case ID_FREEDB_COLLAPSE: {
      const QModelIndex first = m_model->index(0, 0, currentIndex());
      if (!currentIndex().isValid() || !first.isValid()) break;
      ExpandBranch(id == ID_FREEDB_EXPAND, first);
      break;
    }
    default:
      return parentWidget() != nullptr && SendCommand(parentWidget(), id);
  }
  RefreshSelection();
  return true;
}

void CAlbumsTreeCtrl::SetStateImageList(std::vector<QPixmap> images) {
  m_model->stateImages = std::move(images);
}

int CAlbumsTreeCtrl::GetItemStateImage(const QModelIndex& item) const {
  return item.isValid() ? NodeOf(item)->stateImage : 0;
}

void CAlbumsTreeCtrl::SetItemStateImage(const QModelIndex& item, int image) {
  if (!item.isValid()) return;
  NodeOf(item)->stateImage = image;
  m_model->Changed(NodeOf(item));
}

// ---- Mouse, keys, context menu ------------------------------------------------------------------

void CAlbumsTreeCtrl::keyPressEvent(QKeyEvent* event) {
  if (m_levelToggleMode && event->key() == Qt::Key_Space) {
    if (parentWidget() != nullptr) SendCommand(parentWidget(), kCmdToggleLevel);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void CAlbumsTreeCtrl::mousePressEvent(QMouseEvent* event) {
  if (m_levelToggleMode && event->button() == Qt::LeftButton) {
    const QPoint point = event->position().toPoint();
    const QModelIndex item = indexAt(point);
    if (item.isValid()) {
      const QRect rect = visualRect(item);
      const QRect icon(rect.left(), rect.top(), iconSize().width() + 4, rect.height());
      if (icon.contains(point)) {
        setCurrentIndex(item);
        if (parentWidget() != nullptr) SendCommand(parentWidget(), kCmdToggleLevel);
        event->accept();
        return;
      }
    }
  }
  QTreeView::mousePressEvent(event);
}

void CAlbumsTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
  if (!keyboard) {
    const QModelIndex item = indexAt(event->pos());
    if (item.isValid()) setCurrentIndex(item);
    else {
      selectionModel()->clearSelection();
      setCurrentIndex(QModelIndex());
    }
  }
  OpenContextMenu(keyboard ? QCursor::pos() : event->globalPos());
  event->accept();
}

void CAlbumsTreeCtrl::OpenContextMenu(const QPoint& globalPos) {
  if (m_levelToggleMode || m_menuOpen) return;
  const QModelIndex item = currentIndex();
  if (!item.isValid()) {
    if (onRButtonUp && parentWidget() != nullptr) onRButtonUp(parentWidget()->mapFromGlobal(globalPos));
    return;
  }
  CFreedbMenu menu(this);
  if (!PrepareMenu(menu)) return;
  m_menuOpen = true;
  const unsigned command = menu.Track(globalPos);
  m_menuOpen = false;
  if (command != 0) OnCommand(command);
}

bool CAlbumsTreeCtrl::PrepareMenu(CFreedbMenu& menu) const {
  const QModelIndex item = currentIndex();
  if (!item.isValid()) return false;
  const bool group = !IsAlbumItem(item);
  if (!menu.LoadMenu(group ? m_groupMenuId : m_albumMenuId)) return false;
  const CAlbumInfo& album = GetItemAlbum(item);
  const bool sentinel = IsWrongAlbum(album);
  const bool tracks = HasTrackList(album);
  const bool unsaved = hasUnsavedChanges && hasUnsavedChanges();
  if (!unsaved) {
    menu.EnableCommand(ID_FREEDB_SAVE, false);
    menu.EnableCommand(ID_FREEDB_DISCARD, false);
  }
  if (m_busy || (!sentinel && !tracks)) {
    menu.EnableCommand(ID_FREEDB_DELETE, false);
    menu.EnableCommand(ID_FREEDB_COPY_TO_CDPLAYER, false);
    menu.EnableCommand(ID_FREEDB_COPY_TO_LOCALDB, false);
  }
  if (!m_busy) menu.EnableCommand(ID_FREEDB_STOP, false);
  menu.EnableCommand(ID_FREEDB_GET_TRACKLIST, !m_busy && !sentinel && !tracks);
  if (album.GetOrigin() == kOriginCdPlayerIni || !tracks)
    menu.EnableCommand(ID_FREEDB_COPY_TO_LOCALDB, false);
  switch (album.GetOrigin()) {
    case kOriginCdPlayerIni: menu.EnableCommand(ID_FREEDB_SUBMIT, false); break;
    case kOriginLocalDatabase:
      if (m_busy) menu.EnableCommand(ID_FREEDB_SUBMIT, false);
      break;
    case kOriginServer:
      if (m_busy || !tracks || (album.GetEditedFlag() == 0 && !unsaved))
        menu.EnableCommand(ID_FREEDB_SUBMIT, false);
      break;
    default: break;
  }
  return true;
}

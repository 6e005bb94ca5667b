/*
 * Keeps a folder tree in step with the disk by reading a folder when its item expands and dropping
 * the children when it collapses. The roots come from the machine's mount table or from the
 * caller. A stored path ends with a slash, so child names can be appended directly and a prefix
 * test matches whole path components. Reading hangs on the expanded and collapsed signals, so
 * SelectPath and Refresh cause it just by changing an item's expanded state.
 */
#include "controls/FolderTreeCtrl.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/StrPtrVector.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPathRole = Qt::UserRole;
// Lets GetItemName tell a root, which is named by its whole path, from an ordinary folder.
constexpr int kRootRole = Qt::UserRole + 1;

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
  return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

// The closed folder normally, the open folder while selected.
QIcon FolderIcon(const char* closedName) {
  const QIcon closed = ThemeIcon(closedName, QStyle::SP_DirIcon);
  const QIcon open = ThemeIcon("folder-open", QStyle::SP_DirOpenIcon);
  QIcon icon;
  // Both modes are filled at each size, so the view picks the open folder for a selected item by
  // itself.
  for (int size : {16, 22, 32}) {
    icon.addPixmap(closed.pixmap(size), QIcon::Normal);
    icon.addPixmap(open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

const QIcon& IconOf(CFolderTreeCtrl::Root::Kind kind, bool isRoot) {
  // Pixmaps need a running application, so the icons are made on the first call and then shared by
  // all items.
  static const QIcon folder = FolderIcon("folder");
  static const QIcon disk = FolderIcon("drive-harddisk");
  static const QIcon home = FolderIcon("user-home");
  static const QIcon media = FolderIcon("drive-removable-media");
  if (!isRoot) return folder;
  switch (kind) {
    case CFolderTreeCtrl::Root::Home: return home;
    case CFolderTreeCtrl::Root::Media: return media;
    default: return disk;
  }
}

// An empty path becomes "/".
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Mount table fields escape blanks and the like as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Needs three characters after the backslash, otherwise it is copied as it stands.
    // "USB\040Disk" becomes "USB Disk", as octal 40 is 32, the blank.
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

CFolderTreeCtrl::CFolderTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setUniformRowHeights(true);
  setSelectionMode(SingleSelection);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // With the column as wide as its contents, deep or long names scroll sideways instead of being
  // cut.
  header()->setStretchLastSection(false);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Reset(item); });
}

std::vector<CFolderTreeCtrl::Root> CFolderTreeCtrl::MachineRoots(const std::string& mountTable) {
  std::vector<Root> roots;
  roots.push_back({"/", "/", Root::FileSystem});
  const std::string home = QDir::homePath().toStdString();
  // A home folder of "/" would only repeat the first root.
  if (!home.empty() && home != "/") roots.push_back({WithSlash(home), home, Root::Home});
  // If the table cannot be opened the loop reads nothing, and the roots found so far are still
  // returned.
  std::ifstream mounts(mountTable);
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint;
    if (!(fields >> device >> mountPoint)) continue;
    mountPoint = Unescape(mountPoint);
    if (!StartsWith(mountPoint, "/media/") && !StartsWith(mountPoint, "/run/media/") &&
        !StartsWith(mountPoint, "/mnt/"))
      continue;
    const std::string path = WithSlash(mountPoint);
    // Keeps a mount point that is listed twice, or that is also the home folder, from appearing as
    // a second root.
    if (std::any_of(roots.begin(), roots.end(), [&](const Root& r) { return r.path == path; }))
      continue;
    // Taken from the path without its closing slash, since filename() would be empty with it.
    // "/media/usb" is labelled "usb (/media/usb)".
    const std::string label = fs::path(mountPoint).filename().string();
    roots.push_back({path, label + " (" + mountPoint + ")", Root::Media});
  }
  return roots;
}

bool CFolderTreeCtrl::Initialize() { return Initialize(MachineRoots()); }

bool CFolderTreeCtrl::Initialize(const std::vector<Root>& roots) {
  clear();
  for (const Root& root : roots) {
    // A root without a visible label is left out, which can leave the tree empty and the result
    // false.
    if (root.label.empty() || root.label == " ") continue;
    InsertItem(nullptr, WithSlash(root.path), root.label, root.kind, true);
  }
  return topLevelItemCount() > 0;
}

QTreeWidgetItem* CFolderTreeCtrl::InsertItem(QTreeWidgetItem* parent, const std::string& path,
                                             const std::string& label, Root::Kind kind,
                                             bool isRoot) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, QString::fromUtf8(Utf8::FromExternal(label).c_str()));
  item->setIcon(0, IconOf(kind, isRoot));
  // Stored as bytes, while only the shown text is converted, so the item itself alters nothing in
  // a name that is not valid UTF-8.
  item->setData(0, kPathRole, QByteArray::fromStdString(path));
  item->setData(0, kRootRole, isRoot);
  item->addChild(new QTreeWidgetItem);  // shows the expand button until the folder is read
  if (parent) parent->addChild(item);
  else addTopLevelItem(item);
  return item;
}

void CFolderTreeCtrl::Fill(QTreeWidgetItem* item) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setUpdatesEnabled(false);
  // Removes the placeholder child, or an earlier listing, before the new one is added.
  qDeleteAll(item->takeChildren());
  const std::string path = GetItemPath(item);
  CStrPtrVector names;
  // With an error code nothing is thrown: a folder that cannot be opened appears empty, and a
  // failure midway keeps the names read up to then.
  std::error_code ec;
  for (fs::directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that one entry whose type cannot be read is skipped without ending
    // the listing. Links are followed, so a link to a folder is listed too.
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    names.Add(CStr(name));
  }
  names.Sort([](const CStr& a, const CStr& b) {
    const int c = Utf8::CompareNoCase(a.GetText(), b.GetText());
    // The byte comparison settles names that differ only in case: "Music" comes before "music",
    // whatever order the disk delivers.
    return c != 0 ? c < 0 : std::strcmp(a.GetText(), b.GetText()) < 0;
  });
  for (const auto& name : names)
    InsertItem(item, path + name->ToStdString() + "/", name->ToStdString(), Root::FileSystem, false);
  setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void CFolderTreeCtrl::Reset(QTreeWidgetItem* item) {
  qDeleteAll(item->takeChildren());
  // The blank child keeps the expand button visible although nothing is listed.
  item->addChild(new QTreeWidgetItem);
}

void CFolderTreeCtrl::Refresh(QTreeWidgetItem* item) {
  // Expanding an item that is already open would emit no signal and so read nothing.
  if (item->isExpanded()) item->setExpanded(false);  // collapsing forgets the old listing
  item->setExpanded(true);
}

QTreeWidgetItem* CFolderTreeCtrl::FindChild(QTreeWidgetItem* parent, const std::string& name) const {
  // Case first; a match ignoring case counts only when it is the only one.
  QTreeWidgetItem* folded = nullptr;
  int foldedMatches = 0;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    const std::string childName = GetItemName(child);
    if (childName == name) return child;
    if (Utf8::EqualsNoCase(childName, name)) {
      folded = child;
      ++foldedMatches;
    }
  }
  // For "music", a lone "Music" is returned, but "Music" beside "MUSIC" gives null.
  return foldedMatches == 1 ? folded : nullptr;
}

bool CFolderTreeCtrl::SelectPath(const std::string& path) {
  std::error_code ec;
  // These tests come before anything in the tree is touched.
  if (path.empty() || path[0] != '/' || !fs::is_directory(path, ec)) return false;
  const std::string wanted = WithSlash(path);
  // The root with the longest path that the wanted path starts with.
  QTreeWidgetItem* root = nullptr;
  size_t rootLength = 0;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* r = topLevelItem(i);
    const std::string rp = GetItemPath(r);
    // For "/home/me/x/" the root "/" matches with length 1 and "/home/me/" with length 9, so the
    // home root wins and the walk is shorter.
    if (rp.size() > rootLength && wanted.compare(0, rp.size(), rp) == 0) {
      root = r;
      rootLength = rp.size();
    }
  }
  if (!root) {
    std::vector<QTreeWidgetItem*> candidates;
    for (int i = 0; i < topLevelItemCount(); ++i) {
      const std::string rp = GetItemPath(topLevelItem(i));
      if (wanted.size() >= rp.size() && Utf8::EqualsNoCase(wanted.substr(0, rp.size()), rp))
        candidates.push_back(topLevelItem(i));
    }
    // Ignoring case, several roots may fit; none is guessed at.
    if (candidates.size() != 1) return false;
    root = candidates[0];
    rootLength = GetItemPath(root).size();
  }

  setUpdatesEnabled(false);
  QTreeWidgetItem* item = root;
  // Reads the root again even if it is open, so folders made since the last listing are found.
  Refresh(item);
  bool complete = true;
  size_t start = rootLength;
  while (start < wanted.size()) {
    // Always finds a slash, as wanted ends with one. For "/a/b/" under "/", start goes from 1 to 3
    // to 5, giving "a" and "b".
    const size_t slash = wanted.find('/', start);
    const std::string component = wanted.substr(start, slash - start);
    start = slash + 1;
    // Doubled slashes in the given path produce empty components.
    if (component.empty()) continue;
    QTreeWidgetItem* child = FindChild(item, component);
    if (!child) {
      // The deepest folder reached is still selected below, though the call returns false.
      complete = false;
      break;
    }
    item = child;
    Refresh(item);
  }
  setCurrentItem(item);
  scrollToItem(item);
  setUpdatesEnabled(true);
  return complete;
}

std::string CFolderTreeCtrl::GetSelectedPath() const {
  const QTreeWidgetItem* item = currentItem();
  return item ? GetItemPath(item) : std::string();
}

std::string CFolderTreeCtrl::GetItemPath(const QTreeWidgetItem* item) const {
  return item ? item->data(0, kPathRole).toByteArray().toStdString() : std::string();
}

std::string CFolderTreeCtrl::GetItemName(const QTreeWidgetItem* item) const {
  if (!item) return {};
  if (item->data(0, kRootRole).toBool()) return GetItemPath(item);
  const std::string path = GetItemPath(item);
  // The closing slash has to go first: filename() of "/a/b/" is empty, that of "/a/b" is "b".
  return fs::path(path.substr(0, path.size() - 1)).filename().string();
}

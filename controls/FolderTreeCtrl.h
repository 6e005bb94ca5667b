// CFolderTreeCtrl: the folder tree beside the Track List, for choosing an input folder. Its roots
// are the file system root, the home folder and the mounted media; every folder is read from disk
// when it is expanded (sorted ignoring case) and forgotten again when it is collapsed, so the tree
// always shows what is on disk now. Every item keeps its full path.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

class CFolderTreeCtrl : public QTreeWidget {
public:
  struct Root {
    enum Kind { FileSystem, Home, Media };
    std::string path;   // ends with '/'
    std::string label;  // shown text
    Kind kind = FileSystem;
  };

  explicit CFolderTreeCtrl(QWidget* parent = nullptr);

  // Fills the roots of this machine; false when none can be listed. Calling it again rebuilds the
  // tree.
  bool Initialize();
  bool Initialize(const std::vector<Root>& roots);
  // The file system root, the home folder and the media mounted under /media, /run/media, /mnt.
  static std::vector<Root> MachineRoots(const std::string& mountTable = "/proc/self/mounts");

  // Expands the folders down to an existing folder and selects it; false (nothing changed) for
  // a path that is no folder or lies under no root.
  bool SelectPath(const std::string& path);
  // Full paths end with '/'; empty without a selection.
  std::string GetSelectedPath() const;
  std::string GetItemPath(const QTreeWidgetItem* item) const;
  // A root's path, or a folder's own name.
  std::string GetItemName(const QTreeWidgetItem* item) const;
  int GetRootCount() const { return topLevelItemCount(); }

private:
  QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const std::string& path,
                              const std::string& label, Root::Kind kind, bool isRoot);
  void Fill(QTreeWidgetItem* item);
  void Reset(QTreeWidgetItem* item);
  // Re-reads an item that was read before, then expands it.
  void Refresh(QTreeWidgetItem* item);
  QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const std::string& name) const;
};

// CFolderBrowser: the folder-selection dialog, with a caption, an instruction text, an optional
// root folder, an initially selected folder, an optional status line and a per-selection check
// that a derived class overrides to hold OK back; returns the chosen folder's full path.
#pragma once

#include <QDialog>

#include "core/Str.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class CButtonST;

class CFolderBrowser {
public:
  CFolderBrowser() = default;
  virtual ~CFolderBrowser() = default;

  // Runs the dialog; true when a folder was chosen, its full path is then in m_strSelectedPath.
  bool Browse(QWidget* owner);
  // Whether OK may be pressed for a selection (an empty path: no folder); may set a status text.
  virtual bool ValidateSelection(const CStr& path, CStr& statusText);

  CStr m_strCaption;       // title bar; empty = "Browse for Folder"
  CStr m_strSelectedPath;  // the result
  CStr m_strRootFolder;    // the tree's root; empty = the whole file system
  CStr m_strInitialFolder; // selected when the dialog opens; empty = none
  CStr m_strInstruction;   // above the tree
  int32_t m_nImage = 0;    // icon index of the chosen folder (always 0 here)
  bool m_bStatusText = false;
};

// The dialog itself; CFolderBrowser::Browse runs it.
class CFolderBrowserDlg : public QDialog {
public:
  CFolderBrowserDlg(CFolderBrowser& browser, const QString& root, QWidget* owner);
  // Selects a folder below the root, opening the branches on the way; false when it is not there.
  bool SelectFolder(const QString& path);
  QString SelectedFolder() const;
  QTreeWidget* Tree() const { return m_tree; }
  CButtonST* OkButton() const { return m_ok; }
  QLabel* StatusLabel() const { return m_status; }

private:
  QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const QString& path, const QString& name);
  void FillChildren(QTreeWidgetItem* item);
  void OnSelectionChanged();

  CFolderBrowser& m_browser;
  QTreeWidget* m_tree;
  QLabel* m_status;
  CButtonST* m_ok;
  CButtonST* m_cancel;
};

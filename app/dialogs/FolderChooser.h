// The output folder chooser: a folder tree with a path edit above it; a typed path is accepted as
// well as a clicked one, every folder name of the path is checked, and a folder that does not
// exist is created (all missing levels at once) after a question.
#pragma once

#include <string>

#include "controls/FolderBrowser.h"

class QLineEdit;
class QWidget;

// 0 the path is valid (and, when creating, exists now), 1 it is invalid, 2 a level could not be
// created. Paths are absolute: "/" then folder names separated by "/", optionally ending in "/".
int CreateFolderLevels(const std::string& path, bool checkOnly);
// A folder name that can be copied to any medium.
bool IsValidFolderName(const std::string& name);
// True when the path can be used: valid, and existing or created after the user's Yes.
bool ValidateAndCreateFolder(const std::string& path);

class CFolderChooser {
public:
  // Null texts are allowed; no initial folder selects the current folder.
  CFolderChooser(const char* caption, const char* instruction, const char* initialFolder,
                 QWidget* parent = nullptr);
  virtual ~CFolderChooser() = default;

  // 1 when a folder was accepted (GetPath), -1 otherwise.
  virtual int Browse();
  const std::string& GetPath() const { return m_path; }

private:
  void OnSelectionChanged(CFolderBrowserDlg& dialog, QLineEdit& edit);
  void OnOK(CFolderBrowserDlg& dialog, QLineEdit& edit);

  std::string m_caption;
  std::string m_instruction;
  std::string m_initial;
  std::string m_path;
  QWidget* m_owner;
  bool m_accepted = false;
};

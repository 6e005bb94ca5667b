/*
 * Lets the user pick or type a folder and makes sure that it exists before accepting it. Browse
 * builds the tree dialog, adds a path edit and replaces the OK button's handling with OnOK. Tree
 * selection and typing both feed m_path, but OnOK reads the edit again and has the last word.
 * ValidateAndCreateFolder first checks the whole path without touching the disk, then asks, and
 * only then creates the missing levels.
 */
#include "app/dialogs/FolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "app/tabs/TabPage.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "platform/MessageBox.h"
#include "resources/ControlIds.h"
#include "resources/StringIds.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Warn(unsigned id, const std::string& path) {
  CLngString text;
  text.LoadFormat(id, path.c_str());
  MsgBox::Show(text.GetText(), "Trackwright", MsgBox::IconWarning);
}

}  // namespace

// Length is counted in bytes, 1 to 257. A tab, space or dot is refused at either end, which also
// rules out "." and ".." as well as hidden names such as ".music"; "Disc 1.2" passes.
bool IsValidFolderName(const std::string& name) {
  if (name.empty() || name.size() > 257) return false;
  const auto edge = [](char c) { return c == '\t' || c == ' ' || c == '.'; };
  if (edge(name.front()) || edge(name.back())) return false;
  return name.find_first_of("\t\"*/:<>?|") == std::string::npos;
}

// Walks the path from the root, one name at a time: "/a/b/" handles "/a", then "/a/b", and stops
// at the closing slash. A doubled slash gives an empty name and so result 1. When a level fails,
// those created before it remain.
int CreateFolderLevels(const std::string& path, bool checkOnly) {
  if (path.empty() || path[0] != '/') return 1;
  if (path == "/") return checkOnly || IsFolder(path) ? 0 : 2;
  size_t start = 1;
  while (start < path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (!IsValidFolderName(path.substr(start, end - start))) return 1;
    if (!checkOnly) {
      const std::string level = path.substr(0, end);
      // The result of mkdir is ignored because the check that follows decides: a folder that
      // something else created in the meantime is just as good.
      if (!IsFolder(level)) ::mkdir(level.c_str(), 0777);
      if (!IsFolder(level)) return 2;
    }
    if (slash == std::string::npos || slash + 1 == path.size()) break;
    start = slash + 1;
  }
  return 0;
}

bool ValidateAndCreateFolder(const std::string& path) {
  // A check of names alone, so a bad path is refused before the question and before anything is
  // created.
  if (CreateFolderLevels(path, true) != 0) {
    Warn(kStrInvalidFolder, path);
    return false;
  }
  if (IsFolder(path)) return true;
  CLngString question;
  question.LoadFormat(kStrCreateMissingFolder, path.c_str());
  if (MsgBox::Show(question.GetText(), "Trackwright", MsgBox::IconQuestion | MsgBox::YesNo) != MsgBox::Yes)
    return false;
  switch (CreateFolderLevels(path, false)) {
    case 0: return true;
    case 1: Warn(kStrInvalidFolder, path); return false;
    default: Warn(kStrCannotCreateFolder, path); return false;
  }
}

CFolderChooser::CFolderChooser(const char* caption, const char* instruction, const char* initialFolder,
                               QWidget* parent)
    : m_caption(caption ? caption : ""),
      m_instruction(instruction ? instruction : ""),
      m_initial(initialFolder ? initialFolder : ""),
      m_owner(parent ? parent : QApplication::activeWindow()) {}

int CFolderChooser::Browse() {
  m_accepted = false;
  CFolderBrowser browser;
  browser.m_strCaption = m_caption.c_str();
  browser.m_strInstruction = m_instruction.c_str();
  // Without an initial folder the tree starts at the process's current directory.
  browser.m_strInitialFolder = (m_initial.empty() ? QDir::currentPath().toStdString() : m_initial).c_str();
  browser.m_bStatusText = false;
  CFolderBrowserDlg dialog(browser, QStringLiteral("/"), m_owner);
  dialog.setObjectName("FolderChooser");
  CTABPage::SetControlId(dialog.Tree(), kIdcFolderChooserTree);
  CTABPage::SetControlId(dialog.StatusLabel(), kIdcFolderChooserStatus);
  dialog.StatusLabel()->hide();
  // The path edit stands above the tree.
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName("FolderChooserPath");
  CTABPage::SetControlId(edit, kIdcFolderChooserPath);
  if (auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout()))
    layout->insertWidget(layout->indexOf(dialog.Tree()), edit);
  // Removes the dialog's own reaction to OK, which would close it unchecked. This must stay before
  // the next connect: it drops every click connection to the dialog, and the new one has the
  // dialog as its context too.
  QObject::disconnect(dialog.OkButton(), &QPushButton::clicked, &dialog, nullptr);
  QObject::connect(dialog.OkButton(), &QPushButton::clicked, &dialog, [&] { OnOK(dialog, *edit); });
  QObject::connect(dialog.Tree(), &QTreeWidget::currentItemChanged, &dialog,
                   [&] { OnSelectionChanged(dialog, *edit); });
  // textEdited is sent for typing but not for setText, so the text that OnSelectionChanged writes
  // does not come back here.
  QObject::connect(edit, &QLineEdit::textEdited, &dialog, [&](const QString& text) {
    m_path = text.left(259).toStdString();
    dialog.OkButton()->setEnabled(!text.isEmpty());
  });
  // Takes over the folder selected at the start, so path, edit and button agree before the first
  // signal.
  OnSelectionChanged(dialog, *edit);
  edit->setFocus();
  dialog.exec();
  // m_path follows the selection even when the user cancels, so it is meaningful only after a
  // result of 1.
  return m_accepted ? 1 : -1;
}

void CFolderChooser::OnSelectionChanged(CFolderBrowserDlg& dialog, QLineEdit& edit) {
  const QString selected = dialog.SelectedFolder();
  m_path = selected.left(259).toStdString();
  dialog.OkButton()->setEnabled(!selected.isEmpty());
  edit.setText(selected);
}

// A refused path leaves the dialog open with the focus in the edit, ready for correction.
void CFolderChooser::OnOK(CFolderBrowserDlg& dialog, QLineEdit& edit) {
  m_path = edit.text().left(259).toStdString();
  if (!ValidateAndCreateFolder(m_path)) {
    edit.setFocus();
    return;
  }
  m_accepted = true;
  dialog.accept();
}

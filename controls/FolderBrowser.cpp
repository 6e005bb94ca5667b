/*
 * Shows a modal tree of folders and hands back the one the user accepts. Browse checks the
 * optional root, runs the dialog and copies the chosen path into the browser object, which the
 * dialog also reads by reference for its texts and its selection check. The tree is filled lazily:
 * an item gets its subfolders the first time it is expanded or walked through, and keeps them
 * while the dialog lives. A change of the current item goes through ValidateSelection, whose
 * answer decides whether OK is enabled.
 */
#include "controls/FolderBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "resources/StringIds.h"

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

// Brings a path to one form so that paths can be compared as plain strings: "/music//rock/"
// becomes "/music/rock".
QString Clean(const QString& path) {
  QString p = QDir::cleanPath(path);
  return p.isEmpty() ? QStringLiteral("/") : p;
}

}  // namespace

// Accepts the empty path too; OnSelectionChanged tests for that separately, so an override need
// not.
bool CFolderBrowser::ValidateSelection(const CStr&, CStr& statusText) {
  statusText.Empty();
  return true;
}

bool CFolderBrowser::Browse(QWidget* owner) {
  QString root = QStringLiteral("/");
  if (!m_strRootFolder.IsEmpty()) {
    const QFileInfo info(QString::fromUtf8(m_strRootFolder.GetText()));
    // A root that is set but is no existing directory ends the call before a dialog appears,
    // leaving m_strSelectedPath as it was.
    if (!info.isDir()) return false;
    root = info.absoluteFilePath();
  }
  CFolderBrowserDlg dialog(*this, Clean(root), owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QString chosen = dialog.SelectedFolder();
  if (chosen.isEmpty()) return false;
  m_strSelectedPath = chosen.toUtf8().constData();
  m_nImage = 0;
  return true;
}

CFolderBrowserDlg::CFolderBrowserDlg(CFolderBrowser& browser, const QString& root, QWidget* owner)
    : QDialog(owner), m_browser(browser) {
  setWindowTitle(browser.m_strCaption.IsEmpty() ? QString::fromUtf8(CLngString(kStrBrowseForFolder).GetText().c_str())
                                                : QString::fromUtf8(browser.m_strCaption.GetText()));
  auto* layout = new QVBoxLayout(this);
  auto* instruction = new QLabel(QString::fromUtf8(browser.m_strInstruction.GetText()), this);
  instruction->setWordWrap(true);
  instruction->setVisible(!browser.m_strInstruction.IsEmpty());
  layout->addWidget(instruction);

  m_tree = new QTreeWidget(this);
  m_tree->setHeaderHidden(true);
  m_tree->setColumnCount(1);
  m_tree->header()->setStretchLastSection(true);
  m_tree->setMinimumSize(320, 300);
  layout->addWidget(m_tree, 1);

  m_status = new QLabel(this);
  m_status->setWordWrap(true);
  m_status->setVisible(browser.m_bStatusText);
  layout->addWidget(m_status);

  const DialogButtonRow buttons = CreateDialogButtonRow(*this, {.minimumSize = {90, 0}});
  m_ok = buttons.ok;
  m_cancel = buttons.cancel;
  layout->addLayout(buttons.layout);

  QTreeWidgetItem* top =
      AddFolder(nullptr, root, root == "/" ? QStringLiteral("/") : QFileInfo(root).fileName());
  top->setExpanded(true);
  // Called directly because the expanded signal is connected only afterwards.
  FillChildren(top);
  connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    FillChildren(item);
  });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });

  // Done after the connections, so that a successful selection runs the check by itself.
  if (!browser.m_strInitialFolder.IsEmpty())
    SelectFolder(QString::fromUtf8(browser.m_strInitialFolder.GetText()));
  // Without a current item no signal has run the check, so the state of OK is set here.
  if (!m_tree->currentItem()) OnSelectionChanged();
  resize(420, 460);
}

QTreeWidgetItem* CFolderBrowserDlg::AddFolder(QTreeWidgetItem* parent, const QString& path,
                                              const QString& name) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
  item->setText(0, name);
  item->setIcon(0, ThemeIcon("folder"));
  item->setData(0, kPathRole, path);
  item->setData(0, kFilledRole, false);
  // Shows the expander until the folder has been looked into.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void CFolderBrowserDlg::FillChildren(QTreeWidgetItem* item) {
  if (item->data(0, kFilledRole).toBool()) return;
  // Marked before reading, so a folder is read once at most; an empty or unreadable one then loses
  // its expander.
  item->setData(0, kFilledRole, true);
  const QString path = item->data(0, kPathRole).toString();
  const QFileInfoList folders = QDir(path).entryInfoList(
      QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& folder : folders) AddFolder(item, folder.absoluteFilePath(), folder.fileName());
  item->setChildIndicatorPolicy(folders.isEmpty() ? QTreeWidgetItem::DontShowIndicator
                                                  : QTreeWidgetItem::ShowIndicator);
}

bool CFolderBrowserDlg::SelectFolder(const QString& path) {
  const QString target = Clean(QFileInfo(path).absoluteFilePath());
  QTreeWidgetItem* item = m_tree->topLevelItem(0);
  if (!item) return false;
  const QString root = item->data(0, kPathRole).toString();
  // The closing slash keeps a root "/data" from accepting "/database".
  const QString prefix = root.endsWith('/') ? root : root + '/';
  if (target != root && !target.startsWith(prefix)) return false;
  while (item->data(0, kPathRole).toString() != target) {
    FillChildren(item);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i) {
      const QString child = item->child(i)->data(0, kPathRole).toString();
      // For the target "/a/bc/d" the child "/a/b" fails, since "/a/b/" is no prefix, and "/a/bc"
      // is taken.
      if (target == child || target.startsWith(child + '/')) next = item->child(i);
    }
    // The branches opened so far stay open and the current item is not changed.
    if (!next) return false;
    item->setExpanded(true);
    item = next;
  }
  m_tree->setCurrentItem(item);
  m_tree->scrollToItem(item);
  return true;
}

QString CFolderBrowserDlg::SelectedFolder() const {
  const QTreeWidgetItem* item = m_tree->currentItem();
  return item ? item->data(0, kPathRole).toString() : QString();
}

void CFolderBrowserDlg::OnSelectionChanged() {
  CStr status;
  // Without a current item the check is given an empty path.
  const bool ok = m_browser.ValidateSelection(CStr(SelectedFolder().toUtf8().constData()), status);
  if (m_browser.m_bStatusText) m_status->setText(QString::fromUtf8(status.GetText()));
  m_ok->EnableWindow(ok && !SelectedFolder().isEmpty());
}

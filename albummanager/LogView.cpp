/*
 * Shows log lines in a combo box and lets the user copy one, save them all or clear them. AddLine
 * keeps two forms of a line: a cleaned text for display and the raw text under kRawTextRole, which
 * copying and saving read. The context menu, reached from the closed box or from the open list,
 * passes its choice to OnCommand, and the copy key goes straight to OnCopyLine.
 */
#include "albummanager/LogView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <fstream>

#include "albummanager/AlbumIcons.h"
#include "albummanager/FreedbMenu.h"
#include "platform/MessageBox.h"

namespace {
// Shared by the log views of the process; while it is null, OnSaveLog shows the file dialog.
CLogView::FileChooser g_chooser = nullptr;
}

CLogView::CLogView(QWidget* parent) : CImageComboBox(parent) {
  SetImageList(LogLevelImages());
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(20);
  // Mouse events over the open list go to its viewport and not to the combo box, so eventFilter
  // has to catch the right click there.
  view()->viewport()->installEventFilter(this);
}

CLogView::~CLogView() = default;

void CLogView::AddLine(const std::string& text, int level) {
  const QString raw = QString::fromStdString(text);
  QString shown = raw;
  // An item has a single row, so "a\tb\r\n" is shown as "a", four blanks, "b" and one blank.
  shown.replace('\t', "    ");
  shown.remove('\r');
  shown.replace('\n', ' ');
  const int index = AddItem(shown.toStdString(), level);
  setItemData(index, raw, kRawTextRole);
  // Moving the current index would also change which line OnCopyLine takes, so a user who is in
  // the log keeps the chosen line.
  if (!view()->isVisible() && !hasFocus()) setCurrentIndex(count() - 1);
}

void CLogView::OnCopyLine() {
  // The index is -1 when no line is current, as in an empty log; the clipboard then keeps its
  // contents.
  if (currentIndex() < 0) return;
  QApplication::clipboard()->setText(itemData(currentIndex(), kRawTextRole).toString());
}

void CLogView::OnSaveLog() {
  std::string path;
  if (g_chooser != nullptr) {
    path = g_chooser();
  } else {
    QFileDialog dialog(this, QString(), QString(), "Plain text (*.txt);;All Files (*)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("txt");
    // After a cancel the path stays empty, and nothing is saved.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().front().toStdString();
  }
  if (!path.empty()) SaveLog(path);
}

bool CLogView::SaveLog(const std::string& path) {
  if (count() == 0) return false;
  // Binary mode keeps the CR LF written below as it is; text mode on Windows would turn it into CR
  // CR LF. An existing file is replaced.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    MsgBox::Show("Can't create file!", "Error", MsgBox::IconError);
    return false;
  }
  for (int i = 0; i < count(); ++i) file << itemData(i, kRawTextRole).toString().toStdString() << "\r\n";
  // Closing flushes the buffered text, so the fail() after it also reports a late write error such
  // as a full disk.
  file.close();
  return !file.fail();
}

void CLogView::OnClearLog() { clear(); }

bool CLogView::OnCommand(unsigned id) {
  switch (id) {
    case ID_FREEDB_COPY_LINE: OnCopyLine(); return true;
    case ID_FREEDB_SAVE_LOG: OnSaveLog(); return true;
    case ID_FREEDB_CLEAR_LOG: OnClearLog(); return true;
    default: return false;
  }
}

void CLogView::ShowContextMenu(const QPoint& globalPos) {
  CFreedbMenu menu(this);
  menu.LoadMenu(IDR_FREEDB_RMENU_LOG);
  menu.EnableCommand(ID_FREEDB_COPY_LINE, currentIndex() >= 0);
  menu.EnableCommand(ID_FREEDB_CLEAR_LOG, count() > 0);
  menu.EnableCommand(ID_FREEDB_SAVE_LOG, count() > 0);
  // Zero from Track stands for no choice and runs no command.
  if (const unsigned command = menu.Track(globalPos)) OnCommand(command);
}

// The right button opens the context menu on its release, never the list.
void CLogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  CImageComboBox::mousePressEvent(event);
}

void CLogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    ShowContextMenu(event->globalPosition().toPoint());
    return;
  }
  CImageComboBox::mouseReleaseEvent(event);
}

// A right click in the open list selects the line under the pointer and opens the same menu.
bool CLogView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      const QModelIndex index = view()->indexAt(mouse->position().toPoint());
      // Selecting first makes the copy command act on the line under the pointer. A click where
      // there is no line keeps the current one. The true below stops the event, so the list does
      // not handle the release as well.
      if (index.isValid()) setCurrentIndex(index.row());
      ShowContextMenu(mouse->globalPosition().toPoint());
      return true;
    }
  }
  return CImageComboBox::eventFilter(watched, event);
}

void CLogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    OnCopyLine();
    return;
  }
  CImageComboBox::keyPressEvent(event);
}

CLogView::FileChooser CLogView::SetFileChooser(FileChooser chooser) {
  // After the swap the parameter holds the previous chooser, which the caller can use to restore
  // it.
  std::swap(g_chooser, chooser);
  return chooser;
}

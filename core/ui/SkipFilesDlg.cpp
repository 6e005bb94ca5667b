/*
 * Builds a dialog that lists refused file names with their numbers. The caller hands over the
 * names before the first showing: showEvent fills the window once through OnInitDialog, and names
 * set later do not reach the list. The check box is loaded from theSkipFilesHidden at that point
 * and written back when the dialog ends.
 */
#include "core/ui/SkipFilesDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "core/TrackListLoader.h"
#include "core/ui/TrackStatusIcons.h"
#include "resources/StringIds.h"

namespace {
QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }
}  // namespace

CSkipFilesDlg::CSkipFilesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SkipFilesDlg");
  m_icon = new QLabel(this);
  m_text = new QLabel(this);
  m_text->setObjectName("SkipFilesText");
  m_text->setWordWrap(true);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("SkipFilesList");
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAlternatingRowColors(false);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({QString(), QString()});
  m_list->setIconSize(QSize(18, 18));
  m_hide = new QCheckBox(this);
  m_hide->setObjectName("SkipFilesHide");
  m_ok = CreateOkButton(*this);
  m_ok->setObjectName("SkipFilesOk");

  auto* top = new QHBoxLayout;
  top->addWidget(m_icon, 0, Qt::AlignTop);
  top->addWidget(m_text, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_hide, 1);
  bottom->addWidget(m_ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  layout->addLayout(bottom);
  resize(520, 300);
}

CSkipFilesDlg::~CSkipFilesDlg() = default;

void CSkipFilesDlg::SetSkippedFiles(const CStrPtrVector& names) {
  m_skipped.Clear();
  // Null entries are dropped here, so the rows are numbered without gaps.
  for (int i = 0; i < names.GetSize(); ++i)
    if (names[i]) m_skipped.Add(*names[i]);
}

void CSkipFilesDlg::showEvent(QShowEvent* event) {
  if (!m_initialised) OnInitDialog();
  QDialog::showEvent(event);
}

void CSkipFilesDlg::OnInitDialog() {
  // Setting the flag first makes a direct call count too: a later showEvent does not run this
  // again. A second run would also swap the two columns back.
  m_initialised = true;
  setWindowTitle(Lng(kStrSkipFiles));
  m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  m_text->setText(Lng(kStrCorruptedFiles));
  m_hide->setText(Lng(kStrDontShowAgain));
  m_hide->setChecked(theSkipFilesHidden);

  m_list->setUpdatesEnabled(false);
  m_list->clear();
  // One image for all rows, from the first name's extension: refused files are WAV, WMA or OGG.
  int image = 9;
  // The last letter of the first name decides: "TAKE.WAV" ends in v and gets image 2, the a of
  // .wma gives 13, and everything else, an empty list too, keeps 9.
  if (m_skipped.GetSize() > 0 && m_skipped[0] && !m_skipped[0]->IsEmpty()) {
    const char last = static_cast<char>(std::tolower(static_cast<unsigned char>(
        m_skipped[0]->GetText()[m_skipped[0]->GetLength() - 1])));
    image = last == 'v' ? 2 : last == 'a' ? 13 : 9;
  }
  const QIcon icon = TrackStatusIcons()[static_cast<size_t>(image)];
  for (int i = 0; i < m_skipped.GetSize(); ++i) {
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, QString::fromUtf8(m_skipped[i] ? m_skipped[i]->GetText() : ""));
    row->setIcon(0, icon);
    row->setText(1, QString::number(i + 1));
  }
  // The number shows first.
  m_list->header()->moveSection(1, 0);
  // moveSection changes only the visual order; the columns keep their logical numbers, 0 for the
  // names and 1 for the row numbers.
  m_list->resizeColumnToContents(0);
  m_list->resizeColumnToContents(1);
  m_list->setUpdatesEnabled(true);
  QApplication::beep();
}

void CSkipFilesDlg::done(int result) {
  // QDialog ends through done for OK, Esc and the close button alike, so the choice is kept
  // however the window is left.
  theSkipFilesHidden = m_hide->isChecked();
  QDialog::done(result);
}

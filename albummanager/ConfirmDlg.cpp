/*
 * Builds and runs two modal questions whose callers act on the returned answer. The first window
 * can be reused: Ask stores its arguments, returns at once if the profile holds a waiver, and
 * otherwise lets Prepare set texts, size and focus before the event loop runs. The second is built
 * whole in its constructor and returns one of three codes through done. Both windows are fixed to
 * the size of their contents, so in the first one the label size set by Prepare decides the size
 * of the window.
 */
#include "albummanager/ConfirmDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "albummanager/AlbumIcons.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"
#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "platform/Profile.h"
#include "resources/ControlIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"

namespace {

QString Text(unsigned id) { return QString::fromStdString(CFreedbLngString(id).GetText()); }

QPixmap WarningIcon(const QWidget* widget) {
  return widget->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32);
}

constexpr int kMinTextWidth = 200;

}  // namespace

CConfirmDlg::CConfirmDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text(kStrFreedbEditor));
  m_icon = new QLabel(this);
  m_icon->setObjectName(QString::number(kIdcConfirmIcon));
  m_question = new QLabel(this);
  m_question->setObjectName(QString::number(kIdcConfirmQuestion));
  // Plain text shows a question that contains something like <b> literally; the label's automatic
  // detection could take it for markup.
  m_question->setTextFormat(Qt::PlainText);
  m_check = new QCheckBox(Text(kStrDoNotAskAgain), this);
  m_check->setObjectName(QString::number(kIdcConfirmCheck));
  m_yes = new CButtonST(this);
  m_yes->setObjectName(QString::number(kIdcConfirmYes));
  m_no = new CButtonST(this);
  m_no->setObjectName(QString::number(kIdcConfirmNo));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(12, 12, 12, 10);
  layout->setHorizontalSpacing(12);
  layout->addWidget(m_icon, 0, 0, Qt::AlignTop);
  layout->addWidget(m_question, 0, 1);
  layout->addWidget(m_check, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_yes);
  buttons->addSpacing(10);
  buttons->addWidget(m_no);
  buttons->addStretch();
  layout->addLayout(buttons, 2, 0, 1, 2);
  // The window cannot be resized by hand, and it follows the question label when Prepare gives
  // that a new size for the next question.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

CConfirmDlg::~CConfirmDlg() = default;

// Runs before each showing, because the text and with it the label's size change from one Ask to
// the next.
void CConfirmDlg::Prepare() {
  // The text is as wide as its longest line, but no narrower than the minimum.
  const QStringList lines = QString::fromStdString(m_text).split('\n');
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, m_question->fontMetrics().horizontalAdvance(line));
  m_question->setText(QString::fromStdString(m_text));
  // With a widest line of 150 pixels the label gets max(200, 152) = 200, with 300 it gets 302. The
  // height is the number of lines times the line spacing; an empty text still counts as one line.
  m_question->setFixedSize(std::max(kMinTextWidth, widest + 2),
                           static_cast<int>(lines.size()) * m_question->fontMetrics().lineSpacing());
  m_icon->setPixmap(WarningIcon(this));
  m_yes->SetAsOkButton();
  m_yes->setText(Text(kStrAnswerYes));
  // The & only marks the shortcut key in a button's text, so it is taken out for the tip: "&Yes"
  // gives "Yes".
  const QString yesTip = QString(Text(kStrAnswerYes)).remove('&');
  m_yes->SetTooltipText(&yesTip);
  m_no->SetAsCancelButton();
  m_no->setText(Text(kStrAnswerNo));
  const QString noTip = QString(Text(kStrAnswerNo)).remove('&');
  m_no->SetTooltipText(&noTip);
  for (CButtonST* b : {m_yes, m_no}) b->setMinimumWidth(90);
  m_yes->setFocus();
  m_yes->setDefault(true);
}

// A null or empty valueName means a question that cannot be waived: the profile is then neither
// read nor written.
bool CConfirmDlg::Ask(const std::string& question, const char* valueName) {
  m_text = question;
  m_valueName = valueName ? valueName : "";
  if (!m_valueName.empty() && Profile::GetInt("FreeDB", m_valueName, 0) != 0) return true;
  Prepare();
  // Escape and the close box end in reject just as No does, so only the Yes button gives true.
  const bool yes = exec() == QDialog::Accepted;
  // After a No the box is ignored, so that a question waived by mistake still comes.
  if (yes && !m_valueName.empty()) Profile::WriteInt("FreeDB", m_valueName, m_check->isChecked() ? 1 : 0);
  return yes;
}

CSaveChangesDlg::CSaveChangesDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Text(kStrConfirmSaving));
  auto* icon = new QLabel(this);
  icon->setObjectName(QString::number(kIdcSaveChangesIcon));
  icon->setPixmap(WarningIcon(this));
  auto* question = new QLabel(Text(kStrAlbumModified), this);
  question->setObjectName(QString::number(kIdcSaveChangesQuestion));
  question->setTextFormat(Qt::PlainText);
  m_save = new CButtonST(Text(kStrSaveAlbum), this);
  m_save->setObjectName(QString::number(kIdcSaveChangesSave));
  m_save->SetIcon(AlbumManagerIcon(IconSaveActive), AlbumManagerIcon(IconSaveInactive));
  const QString saveTip = Text(kStrTipSaveAlbum);
  m_save->SetTooltipText(&saveTip);
  m_discard = new CButtonST(Text(kStrDiscardAlbum), this);
  m_discard->setObjectName(QString::number(kIdcSaveChangesDiscard));
  m_discard->SetIcon(AlbumManagerIcon(IconDiscardActive), AlbumManagerIcon(IconDiscardInactive));
  const QString discardTip = Text(kStrTipDiscardAlbum);
  m_discard->SetTooltipText(&discardTip);
  m_cancel = CreateCancelButton(*this);
  for (CButtonST* b : {m_save, m_discard, m_cancel}) b->setMinimumWidth(90);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(12, 12, 12, 10);
  layout->setHorizontalSpacing(12);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(question, 0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_save);
  buttons->addWidget(m_discard);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons, 1, 0, 1, 2);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // These codes differ from QDialog's own 0 and 1, so the result of exec tells saving, discarding
  // and cancelling apart.
  connect(m_save, &QPushButton::clicked, this, [this] { done(IDYES); });
  connect(m_discard, &QPushButton::clicked, this, [this] { done(IDNO); });
  // Enter saves the album unless the focus is on another button.
  m_save->setDefault(true);
}

CSaveChangesDlg::~CSaveChangesDlg() = default;

// Escape and the close box answer Cancel.
void CSaveChangesDlg::reject() { done(IDCANCEL); }

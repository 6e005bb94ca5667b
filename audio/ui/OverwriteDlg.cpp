/*
 * Asks what to do with an output file that already exists and hands the pressed button's control
 * id back to the conversion code. AskOverwrite and AskRenamedPath run their dialogs through
 * MainThread::Invoke and bring the result back in captured locals. Inside the dialog, the buttons
 * other than Cancel lead to OnAnswer, which stores the id and accepts; DoModal turns that into
 * IDOK, and only then does GetAnswer mean anything. A stop request or a dismissed dialog counts as
 * Cancel, or as no path chosen.
 */
#include "audio/ui/OverwriteDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "audio/ConversionRun.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "platform/MainThreadInvoker.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

}  // namespace

COverwriteDlg::COverwriteDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QString::number(kDlgOverwrite));
  setWindowTitle(Lng(kStrOverwriteFile));

  m_icon = new QLabel(this);
  const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
  m_icon->setPixmap(warning.pixmap(32, 32));
  m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  m_question = new QLabel(this);
  m_question->setObjectName(QString::number(kIdcOverwriteQuestion));
  m_question->setWordWrap(true);
  m_question->setTextFormat(Qt::PlainText);
  m_question->setMinimumWidth(260);

  // Each button is a child of the dialog, which deletes it, and carries its control id as object
  // name; the connect loop below reads the id back from there.
  auto makeButton = [this](int id, const char* text) {
    auto* button = new CButtonST(QString::fromUtf8(text), this);
    button->setObjectName(QString::number(id));
    button->setMinimumSize(100, 26);
    return button;
  };
  m_btnOverwrite = makeButton(kIdcOverwriteOverwrite, "&Overwrite");
  m_btnOverwriteAll = makeButton(kIdcOverwriteOverwriteAll, "Overwrite &All");
  m_btnRename = makeButton(kIdcOverwriteRename, "&Rename...");
  m_btnSkip = makeButton(kIdcOverwriteSkip, "&Skip");
  m_btnSkipAll = makeButton(kIdcOverwriteSkipAll, "Ski&p All");
  m_btnCancel = CreateCancelButton(*this, {.minimumSize = {100, 26}});

  auto* top = new QHBoxLayout;
  top->addWidget(m_icon);
  top->addWidget(m_question, 1);
  auto* buttons = new QGridLayout;
  buttons->addWidget(m_btnOverwrite, 0, 0);
  buttons->addWidget(m_btnOverwriteAll, 0, 1);
  buttons->addWidget(m_btnRename, 0, 2);
  buttons->addWidget(m_btnSkip, 1, 0);
  buttons->addWidget(m_btnSkipAll, 1, 1);
  buttons->addWidget(m_btnCancel, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);

  // Cancel is left out because it has no answer id to store: DoModal reports it as IDCANCEL. The
  // id is captured by value, since the loop's variables are gone when a click arrives.
  for (CButtonST* b : {m_btnOverwrite, m_btnRename, m_btnSkip, m_btnOverwriteAll, m_btnSkipAll}) {
    const int id = b->objectName().toInt();
    connect(b, &QPushButton::clicked, this, [this, id] { OnAnswer(id); });
  }
}

COverwriteDlg::~COverwriteDlg() = default;

// The text is kept in m_strText as well, because OnInitDialog writes that member to the label; a
// text set on the label alone would be lost there.
void COverwriteDlg::SetText(const QString& question) {
  m_strText = question;
  m_question->setText(question);
}

CButtonST* COverwriteDlg::GetButton(int id) const {
  switch (id) {
    case kIdcOverwriteOverwrite: return m_btnOverwrite;
    case kIdcOverwriteRename: return m_btnRename;
    case kIdcOverwriteSkip: return m_btnSkip;
    case kIdcOverwriteOverwriteAll: return m_btnOverwriteAll;
    case kIdcOverwriteSkipAll: return m_btnSkipAll;
    case IDCANCEL: return m_btnCancel;
    default: return nullptr;
  }
}

// DoModal calls this before exec, and showEvent calls it again when the dialog appears. The flag
// makes the second call do nothing, so the beep sounds once.
void COverwriteDlg::OnInitDialog() {
  if (m_bInitialized) return;
  m_bInitialized = true;
  setWindowIcon(QApplication::windowIcon());
  setWindowTitle(Lng(kStrOverwriteFile));
  m_btnSkipAll->setText(Lng(kStrSkipAll));
  m_btnOverwriteAll->setText(Lng(kStrOverwriteAll));
  m_btnOverwrite->setText(Lng(kStrOverwrite));
  m_btnRename->setText(Lng(kStrRename));
  m_btnSkip->setText(Lng(kStrSkip));
  m_question->setText(m_strText);
  QApplication::beep();
}

void COverwriteDlg::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

// The answer must be stored before accept, which ends the exec loop that DoModal waits in.
void COverwriteDlg::OnAnswer(int id) {
  m_nAnswer = id;
  accept();
}

int COverwriteDlg::DoModal() {
  OnInitDialog();
  const int result = exec() == QDialog::Accepted ? IDOK : IDCANCEL;
  m_strText = m_question->text();
  return result;
}

// Walks the parts in pairs and stops at the first empty description, which the closing "||"
// produces. "Wave|*.wav;*.wave|All (*.*)|*.*||" becomes "Wave (*.wav *.wave);;All (*.*)":
// semicolons turn into the spaces Qt expects between patterns. A last description without a
// pattern is dropped.
QString ConvertFileDialogFilter(const std::string& filter) {
  const QStringList parts = QString::fromUtf8(filter.c_str()).split(QLatin1Char('|'));
  QStringList entries;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    if (description.isEmpty()) break;
    QString pattern = parts[i + 1];
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt takes the patterns from the parentheses; a description that shows them already serves.
    entries << (description.contains(QLatin1Char('(')) ? description
                                                       : description + " (" + pattern + ")");
  }
  return entries.join(QStringLiteral(";;"));
}

int CQtOverwriteDialogService::AskOverwrite(const std::string& question) {
  // Cancel is the result unless a button is pressed. The lambda writes this local by reference, so
  // the code relies on Invoke returning only after the lambda has run.
  int answer = OverwriteAnswerCancel;
  MainThread::Invoke([&] {
    // Stop was pressed before the question came up: nothing is asked.
    if (IsConversionStopRequested()) return;
    COverwriteDlg dialog(nullptr);
    dialog.SetText(QString::fromUtf8(question.c_str()));
    if (dialog.DoModal() == COverwriteDlg::IDOK) answer = dialog.GetAnswer();
  });
  return answer;
}

bool CQtOverwriteDialogService::AskRenamedPath(const std::string& initialPath,
                                               const std::string& filter,
                                               std::string& chosenPath) {
  bool chosen = false;
  MainThread::Invoke([&] {
    if (IsConversionStopRequested()) return;
    // An existing file may be picked here without Qt asking about it. On an empty path, meaning
    // the user cancelled, chosenPath keeps its old content and the result is false.
    const QString path = QFileDialog::getSaveFileName(
        QApplication::activeWindow(), QString(), QString::fromUtf8(initialPath.c_str()),
        ConvertFileDialogFilter(filter), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    chosenPath = path.toStdString();
    chosen = true;
  });
  return chosen;
}

// The static object is built on the first call and stays at the same address, so the registered
// pointer remains valid after this function returns.
void InstallOverwriteDialogService() {
  static CQtOverwriteDialogService service;
  SetOverwriteDialogService(&service);
}

#include "app/templates/MaskEditorDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/templates/CaseOptionsDlg.h"
#include "app/templates/MaskCombo.h"
#include "app/templates/SymbolReplacementPage.h"
#include "app/templates/TemplateEditorDlg.h"
#include "controls/ButtonST.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "resources/CommandIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(CTemplateLngString(id).GetText()); }
}  // namespace

// ---- page base ----

CMaskEditorPage::CMaskEditorPage(CMaskEditorDlg* dialog) : QWidget(dialog), m_dialog(dialog) {}

void CMaskEditorPage::OnOK() {
  // Posted: a dialog that has closed meanwhile simply drops it.
  QMetaObject::invokeMethod(m_dialog, &CMaskEditorDlg::OnOK, Qt::QueuedConnection);
}

void CMaskEditorPage::OnCancel() { m_dialog->reject(); }

void CMaskEditorPage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnOK();
      return;
    case Qt::Key_Escape:
      OnCancel();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// ---- the dialog ----

CMaskEditorDlg::CMaskEditorDlg(CMaskCombo* owner) : QDialog(owner), m_owner(owner) {
  setObjectName(QString::number(kDlgMaskEditor));
  setModal(true);
  m_templateEditor = new CTemplateEditorDlg(this);
  m_symbols = new CSymbolReplacementPage(this);
  m_case = new CCaseOptionsDlg(this);
  const std::array<CMaskEditorPage*, 3> pages = {m_templateEditor, m_symbols, m_case};
  for (CMaskEditorPage* page : pages) page->SetOwner(owner);

  m_help = new CButtonST(this);
  m_help->setObjectName(QString::number(kHelpId));
  m_help->SetAsHelpButton();
  m_cancel = new CButtonST(this);
  m_cancel->setObjectName(QString::number(IDCANCEL));
  m_cancel->SetAsCancelButton();
  m_ok = new CButtonST(this);
  m_ok->setObjectName(QString::number(IDOK));
  m_ok->SetAsOkButton();
  m_ok->setDefault(true);
  for (CButtonST* b : {m_help, m_cancel, m_ok}) b->setMinimumSize(90, 26);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QString::number(kTabId));
  // Every page builds itself; only those the pages mask asks for get a tab.
  const int mask = owner ? owner->GetPagesMask() : 0;
  const unsigned titles[] = {kStrMaskEditor, kStrMaskSymbolReplacement, kStrMaskCaseOption};
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->Create();
    if (mask & (1 << i)) {
      m_slots[i] = pages[i];
      m_tabs->addTab(pages[i], Text(titles[i]));
    } else {
      pages[i]->hide();
    }
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_help);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs, 1);
  layout->addLayout(buttons);

  CTemplateLngString title;
  title.LoadFormat(kStrMaskEditorOf, owner ? owner->m_title.c_str() : "");
  setWindowTitle(QString::fromStdString(title.GetText()));

  connect(m_ok, &QPushButton::clicked, this, &CMaskEditorDlg::OnOK);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_help, &QPushButton::clicked, this, &CMaskEditorDlg::OnHelp);
  if (m_tabs->count() > 0) m_tabs->setCurrentIndex(0);
  if (m_slots[0]) m_templateEditor->FocusList();
}

CMaskEditorDlg::~CMaskEditorDlg() = default;

void CMaskEditorDlg::OnOK() {
  if (!isVisible()) return;
  for (CMaskEditorPage* page : m_slots)
    if (page && !page->CanClose()) return;
  for (CMaskEditorPage* page : m_slots)
    if (page) page->ApplyState();
  accept();
}

void CMaskEditorDlg::OnHelp() {
  if (m_owner && !m_owner->m_helpTopic.empty()) OpenHelpTopic(m_owner->m_helpTopic.c_str());
}

void CMaskEditorDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) {
    OnHelp();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    return;
  }
  QDialog::keyPressEvent(event);
}

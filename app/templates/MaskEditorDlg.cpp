/*
 * Builds the modal mask editor around three pages and carries OK through them. The constructor
 * makes all three pages, gives them the owner and lets them create their controls, but puts only
 * those chosen by the pages mask into tabs and into m_slots. The OK button, Enter and the
 * OkRequested signal of a page all end in OnOK, which works on the slots alone, so a page without
 * a tab can neither refuse nor apply anything.
 */
#include "app/templates/MaskEditorDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/templates/CaseOptionsDlg.h"
#include "app/templates/MaskEditorPage.h"
#include "app/templates/MaskSetup.h"
#include "app/templates/SymbolReplacementPage.h"
#include "app/templates/TemplateEditorDlg.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "resources/CommandIds.h"
#include "resources/ControlIds.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {
QString Text(unsigned id) { return QString::fromStdString(CTemplateLngString(id).GetText()); }
}  // namespace

// ---- the dialog ----

CMaskEditorDlg::CMaskEditorDlg(CMaskSetup* owner)
    : QDialog(owner ? owner->GetEditorParent() : nullptr), m_owner(owner) {
  setObjectName(QString::number(kDlgMaskEditor));
  setModal(true);
  m_templateEditor = new CTemplateEditorDlg(this);
  m_symbols = new CSymbolReplacementPage(this);
  m_case = new CCaseOptionsDlg(this);
  const std::array<CMaskEditorPage*, 3> pages = {m_templateEditor, m_symbols, m_case};
  for (CMaskEditorPage* page : pages) {
    // The owner is set before Create() runs further down, so that a page can read the mask setup
    // while it builds itself.
    page->SetOwner(owner);
    connect(page, &CMaskEditorPage::OkRequested, this, &CMaskEditorDlg::OnOK);
  }

  m_help = new CButtonST(this);
  m_help->setObjectName(QString::number(kIdcMaskEditorHelp));
  m_help->SetAsHelpButton();
  m_help->setMinimumSize(90, 26);
  const DialogButtonRow buttons = CreateDialogButtonRow(*this, {.onOk = [this] { OnOK(); }, .minimumSize = {90, 26}});
  m_ok = buttons.ok;
  m_cancel = buttons.cancel;
  buttons.layout->insertWidget(0, m_help);

  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QString::number(kIdcMaskEditorTabs));
  // Every page builds itself; only those the pages mask asks for get a tab.
  const int mask = owner ? owner->GetPagesMask() : 0;
  const unsigned titles[] = {kStrMaskEditor, kStrMaskSymbolReplacement, kStrMaskCaseOption};
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->Create();
    // Bit i stands for page i, which matches MaskPageEditor 1, MaskPageSymbols 2 and MaskPageCase
    // 4. With mask 5 the first and third page get tabs and m_slots[1] stays null.
    if (mask & (1 << i)) {
      m_slots[i] = pages[i];
      m_tabs->addTab(pages[i], Text(titles[i]));
    } else {
      // Such a page is still a child of the dialog and would show up on top of it together with
      // the other children.
      pages[i]->hide();
    }
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs, 1);
  layout->addLayout(buttons.layout);

  CTemplateLngString title;
  title.LoadFormat(kStrMaskEditorOf, owner ? owner->m_title.c_str() : "");
  setWindowTitle(QString::fromStdString(title.GetText()));

  connect(m_help, &QPushButton::clicked, this, &CMaskEditorDlg::OnHelp);
  if (m_tabs->count() > 0) m_tabs->setCurrentIndex(0);
  // The list gets the focus only if the first page has a tab; otherwise it belongs to a hidden
  // page.
  if (m_slots[0]) m_templateEditor->FocusList();
}

CMaskEditorDlg::~CMaskEditorDlg() = default;

void CMaskEditorDlg::OnOK() {
  // The request of a page arrives queued, so it can come after the dialog has closed and must not
  // accept it then.
  if (!isVisible()) return;
  for (CMaskEditorPage* page : m_slots)
    if (page && !page->CanClose()) return;
  // Applying waits for a second loop: if the last page refuses, the earlier ones have not changed
  // anything yet.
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
  // Handled here so that Enter means OK and does not depend on which button QDialog takes as the
  // default.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    return;
  }
  QDialog::keyPressEvent(event);
}

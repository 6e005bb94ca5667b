/*
 * Keeps the settings pages in one stack and shows the page picked in the selector, with its title
 * in the caption strip. SelectPage goes to the selector, whose onSelectionChanged callback runs
 * ShowPage and then the owner's onPageChanged. The index links the parts: AddPage appends to the
 * selector, m_pages and m_titles together, so one number means the same page in each.
 */
#include "controls/SettingsPageFrame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "controls/BarPainter.h"
#include "controls/ButtonST.h"
#include "controls/Commands.h"
#include "controls/DialogButtons.h"
#include "controls/DlgSettingsPage.h"
#include "controls/PageSelectorList.h"
#include "resources/CommandIds.h"

CSettingsPageFrame::CSettingsPageFrame(unsigned selectorId, unsigned captionId,
                                       unsigned placeholderId, QWidget* parent)
    : QWidget(parent),
      m_selector(new CPageSelectorList(this)),
      m_caption(new CCaptionButton(this)),
      m_placeholder(new QWidget(this)) {
  m_selector->setObjectName(QString::number(selectorId));
  m_caption->setObjectName(QString::number(captionId));
  m_caption->setFocusPolicy(Qt::NoFocus);
  m_placeholder->setObjectName(QString::number(placeholderId));
  m_stack = new QStackedLayout(m_placeholder);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_selector->onSelectionChanged = [this](int index) {
    ShowPage(index);
    // Runs after ShowPage, so the owner's callback already sees the new page in GetShownPage.
    if (onPageChanged) onPageChanged(index);
  };
  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->addWidget(m_caption);
  right->addSpacing(6);
  right->addWidget(m_placeholder, 1);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_selector);
  layout->addSpacing(8);
  layout->addLayout(right, 1);
}

bool CSettingsPageFrame::AddPage(CDlgSettingsPage* page, const std::string& caption,
                                 const std::string& title) {
  // The page is created first, so a failure leaves the stack, the lists and the selector unchanged
  // and the indexes in step.
  if (page == nullptr || !page->CreatePage(m_placeholder)) return false;
  m_stack->addWidget(page);
  m_pages.push_back(page);
  m_titles.push_back(title);
  m_selector->AddPage(caption);
  return true;
}

QHBoxLayout* CSettingsPageFrame::CreateButtons(QDialog* dialog, unsigned helpId, unsigned defaultId) {
  const DialogButtonRow buttons = CreateDialogButtonRow(*dialog, {.withCancel = false});
  auto* help = new CButtonST(dialog);
  help->setObjectName(QString::number(helpId));
  help->SetAsHelpButton();
  auto* defaults = new CButtonST(dialog);
  defaults->setObjectName(QString::number(defaultId));
  defaults->SetAsDefaultButton();
  QObject::connect(help, &QPushButton::clicked, dialog, [dialog, helpId] { SendCommand(dialog, helpId); });
  QObject::connect(defaults, &QPushButton::clicked, dialog,
                   [dialog, defaultId] { SendCommand(dialog, defaultId); });
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), dialog);
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(f1, &QShortcut::activated, dialog, [dialog] { SendCommand(dialog, kCmdHelp); });
  buttons.layout->insertWidget(0, defaults);
  // Default is already in place at index 0 and has moved the row's own items up by one, so index 2
  // is counted with it.
  buttons.layout->insertWidget(2, help);
  return buttons.layout;
}

void CSettingsPageFrame::SetPageIcons(std::vector<QPixmap> icons) {
  m_selector->SetPageIcons(std::move(icons));
}

void CSettingsPageFrame::SelectPage(int index) { m_selector->SelectPage(index); }

// Asks the selector, while GetShownPage returns m_shown; the two can differ after a direct call of
// ShowPage, which does not move the selector.
int CSettingsPageFrame::GetSelectedPage() const { return m_selector->GetSelectedItem(); }

CDlgSettingsPage* CSettingsPageFrame::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

void CSettingsPageFrame::ShowPage(int index) {
  CDlgSettingsPage* page = GetPage(index);
  if (page == nullptr) {
    for (CDlgSettingsPage* p : m_pages) p->hide();
    m_shown = -1;
    return;
  }
  m_stack->setCurrentWidget(page);
  // The stack does nothing when the page is already its current one, so a page hidden by the
  // branch above needs show() to come back.
  page->show();
  // GetPage has checked the index against m_pages, and m_titles has the same length.
  m_caption->setText(QString::fromStdString(m_titles[static_cast<size_t>(index)]));
  m_shown = index;
  update();
}

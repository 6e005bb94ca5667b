/*
 * Switches between the four pages and tells them when they gain or lose the tab. A click reaches
 * ShowCurrentPage through currentChanged, a change by the program through SelectTab; it
 * deactivates the page at m_current and then activates the newly focused one. m_settingPages
 * silences the signal while code rebuilds or selects tabs, so SetPages itself activates no page.
 */
#include "app/tabs/SettingsTabCtrl.h"

#include <QIcon>
#include <QTabBar>

#include "app/tabs/TabPage.h"
#include "controls/MenuImages.h"

namespace {
// Tab images: Track List, ID3 tag, file name, encoder.
const char* const kTabIcons[CSettingsTabCtrl::kPageCount] = {
    "view-list-details", "document-properties", "document-save-as", "configure"};
}  // namespace

CSettingsTabCtrl::CSettingsTabCtrl(QWidget* parent) : QTabWidget(parent) {
  setDocumentMode(false);
  setUsesScrollButtons(true);
  connect(this, &QTabWidget::currentChanged, this, [this](int) {
    if (!m_settingPages) ShowCurrentPage();
  });
}

int CSettingsTabCtrl::FocusedTab() const {
  const int tab = currentIndex();
  return tab >= 0 && tab < kPageCount ? tab : 0;
}

CTABPage* CSettingsTabCtrl::GetPage(int index) const {
  return index >= 0 && index < kPageCount ? m_pages[index] : nullptr;
}

void CSettingsTabCtrl::SetPages(CTABPage* page0, CTABPage* page1, CTABPage* page2, CTABPage* page3) {
  const std::array<CTABPage*, kPageCount> pages{page0, page1, page2, page3};
  // The flag has to cover removal, insertion and the restored selection: they can move the current
  // index, which would otherwise activate a page while m_pages still holds the old set.
  m_settingPages = true;
  const int focused = currentIndex();
  for (int i = 0; i < kPageCount; ++i) {
    if (i < count() && widget(i) == pages[i]) continue;
    QString caption = i < count() ? tabText(i) : QString();
    // removeTab takes the page out without deleting it.
    if (i < count()) removeTab(i);
    insertTab(i, pages[i], ThemeIcon(kTabIcons[i]), caption);
  }
  if (focused >= 0 && focused < count()) setCurrentIndex(focused);
  m_settingPages = false;
  m_pages = pages;
  m_current = 0;
}

void CSettingsTabCtrl::SetTabCaptions(const std::array<QString, kPageCount>& captions) {
  for (int i = 0; i < kPageCount && i < count(); ++i) setTabText(i, captions[i]);
}

void CSettingsTabCtrl::SelectTab(int index) {
  if (index < 0 || index >= count()) return;
  m_settingPages = true;
  setCurrentIndex(index);
  m_settingPages = false;
  ShowCurrentPage();
}

void CSettingsTabCtrl::ShowCurrentPage() {
  const int focused = FocusedTab();
  // SetPages leaves m_current at 0, so a restored tab 3 counts as a change here, while tab 0
  // returns at once.
  if (focused == m_current) return;
  if (CTABPage* old = GetPage(m_current)) old->OnDeactivatePage();
  m_current = focused;
  if (CTABPage* page = GetPage(m_current)) {
    page->setFocus();
    page->OnActivatePage();
  }
}

int CSettingsTabCtrl::RefreshCurrentPage() {
  // Adopting the focused tab without OnActivatePage means that a following ShowCurrentPage sees no
  // change.
  m_current = FocusedTab();
  if (CTABPage* page = GetPage(m_current)) page->LoadFromSettings();
  return m_current;
}

void CSettingsTabCtrl::RedrawCurrentHelpPane() {
  m_current = FocusedTab();
  if (CTABPage* page = GetPage(m_current)) page->RedrawHelpPane();
}

void CSettingsTabCtrl::SetEncoderTabCaption(const QString& text) {
  m_current = FocusedTab();
  if (count() > 3) setTabText(3, text);
  if (m_current == 3) SelectTab(3);
}

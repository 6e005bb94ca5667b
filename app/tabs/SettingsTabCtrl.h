// The main view's tab control: the Track List panel, the ID3 tag page, the file-name page and the
// encoder page of the current mode. It shows the page of the chosen tab and tells the pages
// when they become current and when they stop being current.
#pragma once

#include <QString>
#include <QTabWidget>
#include <array>

class CTABPage;

class CSettingsTabCtrl : public QTabWidget {
  Q_OBJECT
public:
  static constexpr int kPageCount = 4;

  explicit CSettingsTabCtrl(QWidget* parent = nullptr);

  // The four pages with their captions; the current page becomes 0. A page already shown keeps
  // its tab; a new encoder page replaces the old one in tab 3.
  void SetPages(CTABPage* page0, CTABPage* page1, CTABPage* page2, CTABPage* page3);
  void SetTabCaptions(const std::array<QString, kPageCount>& captions);
  void SelectTab(int index);
  void ShowCurrentPage();
  int RefreshCurrentPage();
  void RedrawCurrentHelpPane();
  void SetEncoderTabCaption(const QString& text);

  int GetCurrentPageIndex() const { return m_current; }
  CTABPage* GetPage(int index) const;

private:
  int FocusedTab() const;

  std::array<CTABPage*, kPageCount> m_pages{};
  int m_current = 0;
  bool m_settingPages = false;
};

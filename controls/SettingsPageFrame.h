// The body of the settings dialogs: the page selector on the left, the caption strip with the
// current page's title, and the pages below it, all kept alive, one shown at a time.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class CCaptionButton;
class CDlgSettingsPage;
class CPageSelectorList;
class QDialog;
class QHBoxLayout;
class QStackedLayout;

class CSettingsPageFrame : public QWidget {
public:
  // The control ids of the selector, the caption strip and the page area.
  CSettingsPageFrame(unsigned selectorId, unsigned captionId, unsigned placeholderId,
                     QWidget* parent = nullptr);

  // Creates the page in the page area; false (and nothing added) when it could not be made.
  bool AddPage(CDlgSettingsPage* page, const std::string& caption, const std::string& title);
  void SetPageIcons(std::vector<QPixmap> icons);
  // The dialog's buttons below the frame: Default on the left, Help and OK on the right, each
  // named by its control id. OK ends the dialog with accept; Help and Default, and F1, give
  // their commands (kCmdHelp for F1) to the dialog.
  QHBoxLayout* CreateButtons(QDialog* dialog, unsigned helpId, unsigned defaultId);
  void SelectPage(int index);
  // Shows the page of that index with its title; any other index shows no page.
  void ShowPage(int index);

  int GetSelectedPage() const;
  int GetShownPage() const { return m_shown; }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CDlgSettingsPage* GetPage(int index) const;
  CPageSelectorList* GetSelector() const { return m_selector; }
  CCaptionButton* GetCaption() const { return m_caption; }

  // After each selection (also of the page already shown), with the selected index.
  std::function<void(int)> onPageChanged;

private:
  CPageSelectorList* m_selector;
  CCaptionButton* m_caption;
  QWidget* m_placeholder;
  QStackedLayout* m_stack;
  std::vector<CDlgSettingsPage*> m_pages;
  std::vector<std::string> m_titles;
  int m_shown = -1;
};

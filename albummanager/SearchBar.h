// The FreeDB Editor's search strip: the search text with its history of earlier searches (disc
// ids marked), the Search button, and the switches of the album fields that a text search looks
// in.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "albummanager/ImageComboBox.h"
#include "controls/BarPainter.h"
#include "resources/CommandIds.h"

class CButtonST;
class CToggleIconButton;

class CHistoryComboBox : public CImageComboBox {
public:
  explicit CHistoryComboBox(QWidget* parent = nullptr);

  // Reads "String0", "String1", ... up to the first "NODATA".
  void LoadHistory(const std::string& section);
  // Replaces the section by the items.
  void SaveHistory(const std::string& section) const;
  // The selected item's text while the edit field shows it (as much of it as the field holds),
  // else the text typed.
  QString GetChosenText() const;
  // That text becomes item 0, replacing every item of the same text in any letter case.
  void AddCurrentText();
  // Exactly eight hexadecimal digits, in either case.
  static bool IsDiscId(const std::string& text);
};

class CSearchBar : public QWidget, public CBarPainter {
public:
  static constexpr int kHeight = 40;
  static constexpr const char* kHistorySection = "FreeDB\\SearchHistory";

  explicit CSearchBar(QWidget* parent = nullptr);
  ~CSearchBar() override;

  std::string GetSearchText() const;
  void SetSearchText(const std::string& text);
  void SetBusy(bool busy);
  // Saves the history, the switches and the options flag (the window does it when it closes).
  void SaveSettings() const;

  CHistoryComboBox* GetHistoryCombo() const { return m_history; }
  CButtonST* GetSearchButton() const { return m_search; }
  CButtonST* GetOptionsButton() const { return m_options; }
  CToggleIconButton* GetSwitch(int field) const { return m_switches[field]; }
  bool AreOptionsShown() const { return m_optionsShown; }
  // The switch states: artist, album title, track titles, extra information.
  int FieldFlag(int field) const;
  void ToggleOptions();

  // The owner's side: the Search command, and a right click at a point of the owner.
  std::function<void()> onSearch;
  std::function<void(const QPoint&)> onRButtonUp;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void Layout();

  int m_fieldFlags[4];
  bool m_optionsShown;
  CHistoryComboBox* m_history;
  CButtonST* m_search;
  CButtonST* m_options;
  CToggleIconButton* m_switches[4];
};

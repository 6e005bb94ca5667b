// The main window's status bar: the message pane (menu hints, progress messages), the number of
// checked Track List items, their total size, the free space of the output folder and, in the
// modes that read from CD, the state of the disc with its icon.
#pragma once

#include <QString>

#include "controls/AutoStatusBar.h"
#include "resources/StringIds.h"

class CCommandTable;

class CTrackwrightStatusBar : public CAutoStatusBar {
public:
  // Indicator ids (their string-table texts are the panes' first widths).
  static constexpr unsigned kCdStatePane = kStrPaneCdState;
  static constexpr unsigned kSelectedPane = kStrPaneSelected;
  static constexpr unsigned kTotalPane = kStrPaneTotal;
  static constexpr unsigned kFreePane = kStrPaneFree;
  static constexpr unsigned kMessagePane = 0;

  struct Totals {
    int selected = 0;
    int totalMb = 0;
  };

  explicit CTrackwrightStatusBar(QWidget* parent = nullptr);
  // The commands of the bars' menu (right click) go to this table.
  void SetCommandTable(CCommandTable* commands) { m_commands = commands; }
  // Creates the panes of the current mode and their first texts.
  bool Create();
  bool IsCreated() const { return m_created; }
  bool HasCdLayout() const { return m_cdLayout; }
  // Installs the pane layout of the current mode.
  void SetupPanes();
  // Recomputes the counts, sizes, free space and the disc state.
  void UpdatePanes();
  // Puts the texts UpdatePanes computed into their panes.
  void OnUpdatePane(unsigned id);
  void ApplyPaneTexts();
  void SetMessageText(const QString& text);
  void SetMessageById(unsigned id);
  QString GetMessageText() const;
  int GetStretchPane() const override;
  int GetCdState() const { return m_cdStateShown; }

  // Checked items and the megabytes their target (and, unless it is deleted, source) files take.
  static Totals ComputeTotals();

protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  int MessagePane() const { return m_cdLayout ? 1 : 0; }

  CCommandTable* m_commands = nullptr;
  bool m_created = false;
  bool m_cdLayout = false;
  int m_cdStateShown = -1;
  QString m_cdStateText;
  QString m_selectedText;
  QString m_totalText;
  QString m_freeText;
};

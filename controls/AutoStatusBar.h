// CAutoStatusBar: a status bar whose panes are as wide as their texts plus a per-pane extra width,
// while one stretch pane takes the width that is left; the widths are recomputed whenever the bar
// is resized or a pane text changes. The bar's message (menu and tool hints) shows in the stretch
// pane.
#pragma once

#include <QStatusBar>
#include <QString>

#include <cstdint>
#include <vector>

class QFontMetrics;

struct StatusPaneInfo {
  int32_t flags = 0;  // 1 = text width plus extra width, 2 = stretch pane
  int32_t textWidth = 0;
  int32_t width = -1;
  int32_t extraWidth = 0;
};
static_assert(sizeof(StatusPaneInfo) == 16);

class CStatusPaneSizer {
public:
  enum : int32_t { kTextWidth = 1, kStretch = 2 };
  explicit CStatusPaneSizer(const QWidget* bar = nullptr) : m_bar(bar) {}
  void Bind(const QWidget* bar) { m_bar = bar; }
  // The pane's record, appending default records until it exists (-1 counts as 0).
  StatusPaneInfo& GetPane(int index);
  int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
  // The width a pane needs for the text: text width + 2 x horizontal border + 6.
  int MeasureText(const QString& text) const;

private:
  const QWidget* m_bar;
  std::vector<StatusPaneInfo> m_panes;
};

class CAutoStatusBar : public QStatusBar {
public:
  // Borders, as the platform's status bar has them: horizontal, vertical, between panes.
  static constexpr int kBorderH = 0;
  static constexpr int kBorderV = 2;
  static constexpr int kBorderBetween = 2;

  explicit CAutoStatusBar(QWidget* parent = nullptr);

  // Panes with their ids (the command ids of their update handlers).
  void SetIndicators(const std::vector<unsigned>& ids);
  int GetCount() const { return static_cast<int>(m_texts.size()); }
  unsigned GetItemID(int index) const;
  int CommandToIndex(unsigned id) const;
  bool SetPaneText(int index, const QString& text, bool update = true);
  QString GetPaneText(int index) const;
  int GetPaneWidth(int index) const;
  QRect GetItemRect(int index) const;
  // WM_SETTEXT: the stretch pane's text, always recomputing.
  void SetWindowText(const QString& text);
  virtual int GetStretchPane() const { return 0; }
  CStatusPaneSizer& Sizer() { return m_sizer; }
  void RecomputeWidths();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  CStatusPaneSizer m_sizer;
  std::vector<unsigned> m_ids;
  std::vector<QString> m_texts;
  std::vector<int> m_widths;
};

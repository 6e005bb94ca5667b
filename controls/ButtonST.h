// CButtonST: the flat push button of nearly every window. It shows an optional icon left of its
// centred caption, swaps icon and colours while the mouse is over it or it is pressed, draws a
// thin raised or sunken border, can show its parent's background behind itself instead of a fill
// colour and carries its own tooltip. The common-button operations make it one of the standard
// buttons (OK, Cancel, Help, Default, the case-conversion drop-down) with the standard icons and
// the caption of the language section "CommonButtons".
//
// "Active" below means hovered or pressed, "inactive" neither.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QString>

#include <cstdint>

#include "resources/StringIds.h"

class QPainter;

class CButtonST : public QPushButton {
public:
  // Caption ids of the standard buttons in "CommonButtons".
  static constexpr unsigned kTextOk = kStrButtonOk;
  static constexpr unsigned kTextCancel = kStrButtonCancel;
  static constexpr unsigned kTextHelp = kStrButtonHelp;
  static constexpr unsigned kTextDefault = kStrButtonDefault;

  explicit CButtonST(QWidget* parent = nullptr);
  explicit CButtonST(const QString& text, QWidget* parent = nullptr);
  ~CButtonST() override;

  // Icons of the program by resource id; 0 as the inactive id uses the active icon for both
  // states. Redraws at once.
  void SetIcon(unsigned activeIconId, unsigned inactiveIconId = 0);
  // The same with the pixmaps themselves (a null pixmap is no icon).
  void SetIcon(const QPixmap& activeIcon, const QPixmap& inactiveIcon);
  void DrawBorder(bool enable = true);  // no redraw
  void SetShowText(bool show = true);
  void SetInactiveBgColor(const QColor& color, bool repaint = true);
  void SetActiveBgColor(const QColor& color, bool repaint = true);
  // Back to the system's button face and button text colours.
  void ResetInactiveBgColor(bool repaint = true);
  void ResetInactiveTextColor(bool repaint = true);
  void ResetActiveBgColor(bool repaint = true);
  void ResetActiveTextColor(bool repaint = true);
  // A null text is ignored. The text is kept; activate shows it as the tooltip, deactivate hides
  // it.
  void SetTooltipText(const QString* text, bool activate = true);
  // Paints the parent's background, captured at the first paint, instead of a fill colour.
  void DrawTransparent();  // no redraw
  // Sets the disabled flag (drawn embossed) and enables or disables the button.
  virtual void EnableWindow(bool enable);

  void SetAsOkButton();
  void SetAsCancelButton();
  void SetAsHelpButton();
  void SetAsCaseMenuButton(bool border);
  void SetAsDefaultButton();

  // State, for the owners and the tests.
  bool IsHovered() const { return m_bIsHovered; }
  bool IsDisabledFlag() const { return m_bIsDisabled; }
  bool IsTransparent() const { return m_bDrawTransparent; }
  bool IsShowingText() const { return m_bShowText; }
  bool IsDrawingBorder() const { return m_bDrawBorder; }
  bool IsTooltipActive() const { return m_bTooltipActive; }
  const QString& GetTooltipText() const { return m_strTooltip; }
  const QPixmap& GetActiveIcon() const { return m_hIconIn; }
  const QPixmap& GetInactiveIcon() const { return m_hIconOut; }
  int GetIconWidth() const { return m_cxIcon; }
  int GetIconHeight() const { return m_cyIcon; }
  QColor GetInactiveBgColor() const { return m_crInactiveBg; }
  QColor GetActiveBgColor() const { return m_crActiveBg; }
  QColor GetInactiveTextColor() const { return m_crInactiveFg; }
  QColor GetActiveTextColor() const { return m_crActiveFg; }

  // The room of what the button draws: its icon left of its caption, or the icon alone.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  // Paints the whole button into an off-screen image that is then copied to the screen.
  void paintEvent(QPaintEvent* event) override;
  virtual void DrawItem(QPainter& painter);
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // A fast second click presses the button again.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  void Init();
  void StartHover();
  void CaptureParentBackground();
  void DrawEmbossedText(QPainter& painter, const QRect& rect, const QString& text);

  bool m_bShowText = true;
  bool m_bDrawBorder = true;
  bool m_bIsHovered = false;
  QString m_strTooltip;
  bool m_bTooltipActive = false;
  QPixmap m_hIconIn;   // active icon
  QPixmap m_hIconOut;  // inactive icon
  uint8_t m_cyIcon = 0;
  uint8_t m_cxIcon = 0;
  QPixmap m_bmpBk;  // the parent's background, captured once
  bool m_bDrawTransparent = false;
  bool m_bIsDisabled = false;
  QColor m_crInactiveBg;
  QColor m_crInactiveFg;
  QColor m_crActiveBg;
  QColor m_crActiveFg;
};

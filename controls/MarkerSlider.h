// CMarkerSliderCtrl: a horizontal slider with any number of movable markers in place of a single
// thumb. The stretch of the channel that ends at a coloured marker is filled with its colour;
// ticks can carry text labels. Markers move with the mouse (drag, or a click on the channel that
// nudges the nearest marker) and the keyboard (Left/Right one unit, with Ctrl to the next tick,
// Home/End to the ends, Up/Down choose the marker). Every change of a marker's position is
// reported to the owner at once (WM_MARKER_MOVED).
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

constexpr unsigned WM_MARKER_MOVED = 0x0400 + 110;  // 1134

class CMarkerSliderCtrl;

// The owner of a slider; by default the slider's parent widget when it implements this.
class MarkerMovedHandler {
public:
  virtual ~MarkerMovedHandler() = default;
  // WM_MARKER_MOVED: a marker of the slider has a new position; the answer is ignored.
  virtual long OnMarkerMoved(CMarkerSliderCtrl& slider) = 0;
};

struct MarkerSliderMarker {
  QColor colour;  // invalid = no colour (fills nothing)
  int32_t position = 0;
  int32_t x = 0;  // centre in client coordinates
};

class CMarkerSliderCtrl : public QWidget {
public:
  static constexpr int kPressTimerId = 1000;
  static constexpr int kPressTimerPeriod = 300;
  // Style bits.
  static constexpr unsigned TBS_AUTOTICKS = 0x0001;
  static constexpr unsigned TBS_NOTICKS = 0x0010;
  // Thumb images.
  enum Thumb { ThumbNormal, ThumbHot, ThumbPressed, ThumbDisabled, ThumbRedGrip };

  explicit CMarkerSliderCtrl(QWidget* parent = nullptr, unsigned style = 0);
  ~CMarkerSliderCtrl() override;

  void SetOwner(MarkerMovedHandler* owner) { m_owner = owner; }
  void SetStyleBits(unsigned style);
  unsigned GetStyleBits() const { return m_style; }

  // Range and page size, as the platform slider has them.
  void SetRange(int minimum, int maximum, bool redraw = true);
  int GetRangeMin() const { return m_min; }
  int GetRangeMax() const { return m_max; }
  void SetPageSize(int size) { m_pageSize = size; }
  int GetPageSize() const { return m_pageSize; }

  void AddMarker(int position, const QColor& colour = QColor());
  MarkerSliderMarker* GetMarker(int index);
  int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
  int GetMarkerPos(int index) const;
  void SetMarkerPos(int position, int index);
  void RemoveAllMarkers();
  int GetSelectedMarker() const { return m_selected; }

  void SetTicFreq(int frequency);
  void AddTick(int position, const char* label = nullptr);
  void ClearTicks(bool redraw = true);
  void SetLabelFont(const QFont& font, bool redraw = true);
  void SetChannelColour(const QColor& colour);
  QColor GetChannelColour() const { return m_channelColour; }

  // The number of ticks and the position of tick i (-1 when tick i has no position).
  int GetNumTics() const;
  int GetTic(int index) const;
  // Geometry, from the current size.
  QRect GetChannelRect() const;
  QRect MarkerRect(const MarkerSliderMarker& marker) const;
  int PixelOf(int position) const;
  float GetScale() const { return m_scale; }
  const MarkerSliderMarker* GetPressedMarker() const { return m_pressed; }
  const MarkerSliderMarker* GetHotMarker() const { return m_hot; }
  // The image a marker is drawn with now.
  Thumb ThumbOf(const MarkerSliderMarker* marker) const;
  static const std::vector<QPixmap>& ThumbImages();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  virtual void DrawChannel(QPainter& painter, const QRect& channel);
  virtual void DrawTick(QPainter& painter, int position, int x);
  virtual void DrawLabel(QPainter& painter, const QRect& rect, const QString& text);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void UpdateScale();
  int Clamp(int position) const;
  void MoveMarker(MarkerSliderMarker* marker, int position);
  void RepaintMarker(const MarkerSliderMarker* marker);
  MarkerSliderMarker* MarkerAt(const QPoint& point);
  int PreviousTick(int position) const;
  int NextTick(int position) const;
  void OnPressTimer();

  unsigned m_style = 0;
  int m_min = 0;
  int m_max = 100;
  int m_pageSize = 10;
  std::deque<std::unique_ptr<MarkerSliderMarker>> m_markers;
  int32_t m_tickFrequency = 1;
  std::vector<int> m_ticks;
  QColor m_channelColour;
  MarkerSliderMarker* m_pressed = nullptr;
  MarkerSliderMarker* m_hot = nullptr;
  MarkerSliderMarker* m_keyPressed = nullptr;  // shown pressed until the press timer
  QFont m_labelFont;
  int32_t m_selected = -1;
  QStringList m_tickLabels;
  QStringList m_gapLabels;
  float m_scale = 0.0f;
  int32_t m_offset = 0;
  QTimer m_pressTimer;
  MarkerMovedHandler* m_owner = nullptr;
};

// The view's player: plays Track List items, CD tracks through the CD drive's player and files
// through the file player (the desktop's or the program's own), follows the position once a
// second and walks through the list when playing all. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "cdrom/CdAudioPlayer.h"
#include "controls/MarkerSlider.h"
#include "app/player/ExternalPlayer.h"

class CCommandTable;
class CTrackItem;
class IFrameServices;

class CPlayer : public QObject, public MarkerMovedHandler, public ICdPlaybackListener {
  Q_OBJECT
public:
  static constexpr int kTimerId = 43;
  static constexpr int kTimerPeriodMs = 1000;
  // Scroll codes of the position slider.
  enum Scroll { LineUp = 0, LineDown = 1, PageUp = 2, PageDown = 3, ThumbPosition = 4,
                ThumbTrack = 5, Top = 6, Bottom = 7, EndScroll = 8 };

  CPlayer(IFrameServices& frame, QObject* parent);
  ~CPlayer() override;

  // The player's commands get their handlers; the slider reports to the player.
  void Attach(CCommandTable& commands, CMarkerSliderCtrl* slider);

  void OnPlay();
  void OnPlayAll();
  void OnPlayPrevious();
  void OnPlayNext();
  void OnPlayerStop();
  void StopPlayer();
  void OnPause();
  void OnPlayerTimer();
  void OnPositionScroll(int code, int position);
  void OnPlayerFormatChanged();
  // kCmdPlayWav, kCmdPlayMp3, kCmdPlayOgg, kCmdPlayWma: the desktop opens the file.
  void OnPlayFile(unsigned command);
  bool CanPlayFile(unsigned command) const;

  int GetPlayerKind() const;
  CTrackItem* GetSelectedOrFirstItem() const;
  CTrackItem* GetCurrentItem() const { return m_current; }
  bool IsDragging() const { return m_dragging; }
  bool IsTimerActive() const { return m_timer.isActive(); }
  CExternalPlayer& GetExternalPlayer() { return m_external; }
  // The Status cell of the playing row; the Track List shows it through this hook.
  const QString& GetRowStatusText() const { return m_rowText; }
  void SetRowStatusHook(std::function<void(int row, const QString& text)> hook) { m_rowHook = std::move(hook); }
  // The desktop's "open" of a file (tests record it).
  void SetOpenHook(std::function<bool(const QString& path)> hook) { m_open = std::move(hook); }

  long OnMarkerMoved(CMarkerSliderCtrl& slider) override;
  void OnCdPlaybackNotify(unsigned flags, uint32_t deviceId) override;
  // A play of the device ended because its audio output failed: the user is told why and the
  // player goes back to rest.
  void OnCdOutputFailed(uint32_t deviceId);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Starts the item by kind; false after telling the user why it cannot play.
  bool PlayItem(CTrackItem* item, int kind);
  bool StartPlaying(CTrackItem* first, int stateColumn);
  void Step(bool forward);
  CTrackItem* Playable(CTrackItem* from, bool forward, int kind) const;
  void Seek(int seconds);
  void MoveMarker(int position);
  void SetRowStatus(int row, const QString& text);
  void ShowRewind(int position);
  void Fail(const QString& why);

  IFrameServices& m_frame;
  CExternalPlayer m_external;
  CTrackItem* m_current = nullptr;
  int m_stateBeforePause = 0;
  bool m_dragging = false;
  bool m_movingMarker = false;
  QTimer m_timer;
  QString m_rowText;
  std::function<void(int, const QString&)> m_rowHook;
  std::function<bool(const QString&)> m_open;
  CMarkerSliderCtrl* m_slider = nullptr;
  ICdPlaybackListener* m_previousListener = nullptr;
};

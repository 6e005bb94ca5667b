// "Rip Segment Definition": a stretch of the audio CD given by a start and an end, each a track
// and minutes, seconds and frames into it (or two markers on a slider over the whole disc). It
// shows the stretch's time and size, can play it, and on OK fills a track item that the Track
// List then holds as a CD segment.
#pragma once

#include <QDialog>
#include <QTimer>

#include "controls/MarkerSlider.h"
#include "core/Str.h"
#include "resources/DialogIds.h"

class CButtonST;
class CTrackItem;
class IFrameServices;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class CRipSegmentDlg : public QDialog, public MarkerMovedHandler {
  Q_OBJECT
public:
  static constexpr int kTemplateId = kDlgRipSegment;
  static constexpr int kPlayTimerId = 701;

  // A position: a track of the disc (its real number) and minutes, seconds, frames into it.
  struct Position {
    int track = 1;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
  };

  explicit CRipSegmentDlg(QWidget* parent = nullptr);
  ~CRipSegmentDlg() override;

  void SetSegmentItem(CTrackItem* item) { m_item = item; }
  // Builds the controls from the disc in the drive; false when it holds no audio track.
  bool OnInitDialog();

  // ---- what the handlers and the tests use ----
  const Position& GetStart() const { return m_start; }
  const Position& GetEnd() const { return m_end; }
  void SetPositions(const Position& start, const Position& end);
  const CStr& GetFileName() const { return m_fileName; }
  bool IsDeleteAll() const { return m_deleteAll; }
  bool IsPlaying() const { return m_playing; }
  // The sector of a position; the track lengths clamp as the dialog does.
  int SectorOf(const Position& p) const;
  void ClampToTrack(Position& p) const;
  QString GetLengthText() const;

  long OnMarkerMoved(CMarkerSliderCtrl& slider) override;
  void OnPlay();
  void OnPlayTimer();
  void accept() override;
  void reject() override;

  // The Extract CD Segment command: the dialog for a new item, which joins the Track List on OK.
  // frame: the window that shows the list; none when there is no main window.
  static void OnExtractCdSegment(IFrameServices* frame);

private:
  void BuildControls();
  void TakeMembers();      // controls -> members
  void WriteControls();    // members -> controls
  void UpdateLengthText();
  void UpdateMarkers();
  void UpdateAutoName();
  void BuildName();
  void OnTrackChosen(bool start);
  void OnFieldEdited();
  void StopPlaying();
  void ShowPlayButton(bool playing);
  int DiscEndSector() const;

  CTrackItem* m_item = nullptr;
  Position m_start;
  Position m_end{2, 0, 0, 0};
  CStr m_fileName;
  bool m_loop = false;
  bool m_deleteAll = false;
  bool m_autoName = false;
  bool m_playing = false;
  int m_elapsed = 0;
  int m_duration = 0;
  bool m_updating = true;  // handlers ignore what the dialog itself writes
  std::vector<int> m_tracks;  // the audio tracks, as the lists show them
  QTimer m_timer;

  CMarkerSliderCtrl* m_slider = nullptr;
  QComboBox* m_trackCombo[2] = {};
  QSpinBox* m_fields[2][3] = {};
  QLabel* m_length = nullptr;
  CButtonST* m_playButton = nullptr;
  QCheckBox* m_loopCheck = nullptr;
  QLineEdit* m_nameEdit = nullptr;
  CButtonST* m_uniqueButton = nullptr;
  QCheckBox* m_autoCheck = nullptr;
  QCheckBox* m_deleteCheck = nullptr;
};

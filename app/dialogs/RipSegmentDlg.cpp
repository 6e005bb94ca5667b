/*
 * Lets the user mark a stretch of an audio CD by track, minutes, seconds and frames or with two
 * slider markers, listen to it, and turn it into a track item. m_start and m_end hold the
 * positions; TakeMembers copies the controls into the members and WriteControls does the reverse,
 * so whichever side changed must be copied first. m_updating silences the handlers while code
 * changes the controls. OnInitDialog must succeed before the dialog is run. OnExtractCdSegment
 * drives the whole sequence and adds the finished item to the track list.
 */
#include "app/dialogs/RipSegmentDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/FrameServices.h"
#include "app/StatusBar.h"
#include "app/WaitCursor.h"
#include "cdrom/CdDrive.h"
#include "controls/ButtonST.h"
#include "controls/DialogButtons.h"
#include "controls/MenuImages.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/Templates.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "resources/StringIds.h"

namespace {

// CD audio plays 75 sectors a second, each with 2352 bytes of samples, so frames run from 0 to 74
// and one frame is one sector.
constexpr int kSectorsPerSecond = 75;
constexpr int kSectorBytes = 2352;
constexpr int kMaxFrame = kSectorsPerSecond - 1;
const QColor kEndMarkerColour(204, 225, 255);

QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

}  // namespace

CRipSegmentDlg::CRipSegmentDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("RipSegmentDlg");
  // Read before the controls are built, but shown in the check boxes only by OnInitDialog.
  m_autoName = Profile::GetInt("SettingsFileFormat", "AutoSegmentFileName", 0) != 0;
  m_deleteAll = Profile::GetInt("Settings", "DelAllOnAddSegment", 0) != 0;
  m_timer.setInterval(1000);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnPlayTimer(); });
  BuildControls();
}

// Covers a dialog destroyed while it plays. Only the drive is stopped; the button and timer need
// no reset any more.
CRipSegmentDlg::~CRipSegmentDlg() {
  if (m_playing) GetCdDrive()->StopPlayback();
}

void CRipSegmentDlg::BuildControls() {
  setWindowTitle(Lng(kStrRipSegmentDefinition));
  setWindowIcon(ThemeIcon("media-optical-audio"));
  auto* layout = new QVBoxLayout(this);

  m_slider = new CMarkerSliderCtrl(this);
  m_slider->setObjectName("SegmentSlider");
  // Makes this dialog the receiver of the marker moves handled in OnMarkerMoved.
  m_slider->SetOwner(this);
  m_slider->setMinimumWidth(460);
  layout->addWidget(m_slider);

  auto* positions = new QHBoxLayout;
  const unsigned captions[2] = {kStrSegmentStart, kStrSegmentEnd};
  const char* names[2] = {"Start", "End"};
  for (int side = 0; side < 2; ++side) {
    auto* box = new QGroupBox(Lng(captions[side]), this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(Lng(kStrSegmentTrack), box), 0, 0);
    m_trackCombo[side] = new QComboBox(box);
    m_trackCombo[side]->setObjectName(QString(names[side]) + "Track");
    grid->addWidget(m_trackCombo[side], 0, 1, 1, 5);
    const unsigned labels[3] = {kStrSegmentMinutes, kStrSegmentSeconds, kStrSegmentFrames};
    const char* fieldNames[3] = {"Minutes", "Seconds", "Frames"};
    for (int f = 0; f < 3; ++f) {
      grid->addWidget(new QLabel(Lng(labels[f]), box), 1, 2 * f);
      auto* spin = new QSpinBox(box);
      spin->setObjectName(QString(names[side]) + fieldNames[f]);
      spin->setRange(0, 99);  // the handler limits a field to what it can hold
      grid->addWidget(spin, 1, 2 * f + 1);
      m_fields[side][f] = spin;
      connect(spin, &QSpinBox::valueChanged, this, [this] { OnFieldEdited(); });
    }
    // activated is sent only for a choice by the user, so filling the lists and setting an index
    // from code do not arrive here.
    connect(m_trackCombo[side], &QComboBox::activated, this, [this, side] { OnTrackChosen(side == 0); });
    positions->addWidget(box);
  }
  layout->addLayout(positions);

  auto* playRow = new QHBoxLayout;
  m_length = new QLabel(this);
  m_length->setObjectName("LengthText");
  playRow->addWidget(m_length, 1);
  m_playButton = new CButtonST(Lng(kStrSegmentPlay), this);
  m_playButton->setObjectName("PlayButton");
  ShowPlayButton(false);
  connect(m_playButton, &QPushButton::clicked, this, [this] { OnPlay(); });
  playRow->addWidget(m_playButton);
  m_loopCheck = new QCheckBox(Lng(kStrSegmentLoop), this);
  m_loopCheck->setObjectName("Loop");
  playRow->addWidget(m_loopCheck);
  layout->addLayout(playRow);

  auto* output = new QGroupBox(Lng(kStrSegmentOutput), this);
  auto* outGrid = new QGridLayout(output);
  auto* nameLabel = new QLabel(Lng(kStrSegmentFilename), output);
  m_nameEdit = new QLineEdit(output);
  m_nameEdit->setObjectName("FileName");
  nameLabel->setBuddy(m_nameEdit);
  outGrid->addWidget(nameLabel, 0, 0);
  outGrid->addWidget(m_nameEdit, 0, 1);
  m_uniqueButton = new CButtonST(Lng(kStrSetUniqueName), output);
  m_uniqueButton->setObjectName("UniqueName");
  outGrid->addWidget(m_uniqueButton, 0, 2);
  m_autoCheck = new QCheckBox(Lng(kStrAutomaticSegmentFilename), output);
  m_autoCheck->setObjectName("AutoName");
  outGrid->addWidget(m_autoCheck, 1, 0, 1, 3);
  m_deleteCheck = new QCheckBox(Lng(kStrDeleteAllTracks), output);
  m_deleteCheck->setObjectName("DeleteAll");
  outGrid->addWidget(m_deleteCheck, 2, 0, 1, 3);
  layout->addWidget(output);
  connect(m_uniqueButton, &QPushButton::clicked, this, [this] {
    // Taking the controls first keeps a position or option just entered from being overwritten by
    // WriteControls.
    TakeMembers();
    BuildName();
    WriteControls();
  });
  connect(m_autoCheck, &QCheckBox::clicked, this, [this] {
    // Brings the new state of the check box into m_autoName, which the next two lines test.
    // Switching it on builds a name at once; switching it off leaves the last name to be edited.
    TakeMembers();
    if (m_autoName) UpdateAutoName();
    m_uniqueButton->setEnabled(!m_autoName);
  });

  const DialogButtonRow buttons = CreateDialogButtonRow(*this);
  buttons.ok->setObjectName("OK");
  buttons.cancel->setObjectName("Cancel");
  auto* help = new CButtonST(this);
  help->SetAsHelpButton();
  help->setObjectName("Help");
  buttons.layout->addWidget(help);
  layout->addLayout(buttons.layout);
  auto openHelp = [] { OpenHelpTopic("03_extract_cd_segment.htm"); };
  connect(help, &QPushButton::clicked, this, openHelp);
  connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, openHelp);
}

bool CRipSegmentDlg::OnInitDialog() {
  // The handlers stay quiet until everything below is filled in; a half-filled dialog would
  // otherwise be read back into the members.
  m_updating = true;
  CCdDrive* drive = GetCdDrive();
  m_uniqueButton->setEnabled(!m_autoName);
  m_slider->SetRange(0, static_cast<int>(drive->GetDiscLengthSeconds()), false);
  m_slider->ClearTicks(false);
  m_slider->AddTick(0, "0");
  m_tracks.clear();
  for (auto* combo : m_trackCombo) combo->clear();
  unsigned sum = 0;
  for (int t = 1; t <= drive->GetTrackCount(); ++t) {
    if (!drive->IsAudioTrack(t)) continue;
    // The lists name the disc's own numbers, also after a data track.
    sum += drive->GetTrackLengthSeconds(t);
    // The tick stands where the track ends: with tracks of 200 and 180 seconds, "1" is at 200 and
    // "2" at 380.
    m_slider->AddTick(static_cast<int>(sum), std::to_string(t).c_str());
    m_tracks.push_back(t);
    CLngString name;
    name.LoadFormat(kStrTrackNumber, t);
    for (auto* combo : m_trackCombo) combo->addItem(QString::fromUtf8(name.GetText().c_str()), t);
  }
  // A disc without audio tracks has nothing to select, and the caller then does not run the
  // dialog.
  if (m_tracks.empty()) return false;
  m_slider->RemoveAllMarkers();
  // The order counts: UpdateMarkers and OnMarkerMoved use index 0 for the start and 1 for the end.
  m_slider->AddMarker(0, palette().color(QPalette::Base));
  m_slider->AddMarker(0, kEndMarkerColour);
  m_start = {m_tracks[0], 0, 0, 0};
  if (m_tracks.size() > 1) {
    // The end is the very beginning of the second audio track, so the first selection runs from
    // the start of one to the start of the next.
    m_end = {m_tracks[1], 0, 0, 0};
  } else {
    // A single audio track: the end of that track.
    unsigned s = 0, f = 0;
    drive->GetTrackLength(m_tracks[0], &s, &f);
    m_end = {m_tracks[0], static_cast<int>(s / 60), static_cast<int>(s % 60), static_cast<int>(f)};
  }
  m_loopCheck->setChecked(m_loop);
  m_autoCheck->setChecked(m_autoName);
  m_deleteCheck->setChecked(m_deleteAll);
  // Needed before UpdateLengthText, which reads the controls back through UpdateAutoName and would
  // replace the new positions with stale values.
  WriteControls();
  UpdateMarkers();
  UpdateLengthText();
  // A name is built here even when automatic names are off, so the edit starts with a description
  // of the first selection.
  BuildName();
  WriteControls();
  m_updating = false;
  return true;
}

void CRipSegmentDlg::SetPositions(const Position& start, const Position& end) {
  m_start = start;
  m_end = end;
  ClampToTrack(m_start);
  ClampToTrack(m_end);
  // The flag is put back to its former value rather than to false, because this may run inside a
  // block that has already set it.
  const bool was = m_updating;
  m_updating = true;
  WriteControls();
  UpdateLengthText();
  UpdateMarkers();
  m_updating = was;
}

void CRipSegmentDlg::TakeMembers() {
  // Index 0 is the start and 1 the end, as in the control arrays.
  Position* p[2] = {&m_start, &m_end};
  for (int side = 0; side < 2; ++side) {
    const QVariant track = m_trackCombo[side]->currentData();
    // An empty list has no current data; the track then keeps its value.
    if (track.isValid()) p[side]->track = track.toInt();
    p[side]->minutes = m_fields[side][0]->value();
    p[side]->seconds = m_fields[side][1]->value();
    p[side]->frames = m_fields[side][2]->value();
  }
  m_loop = m_loopCheck->isChecked();
  m_autoName = m_autoCheck->isChecked();
  m_deleteAll = m_deleteCheck->isChecked();
  m_fileName = CStr(m_nameEdit->text().toUtf8().constData());
}

void CRipSegmentDlg::WriteControls() {
  const bool was = m_updating;
  m_updating = true;
  const Position* p[2] = {&m_start, &m_end};
  for (int side = 0; side < 2; ++side) {
    // A track that is not in the list leaves the selection as it was.
    const int index = m_trackCombo[side]->findData(p[side]->track);
    if (index >= 0) m_trackCombo[side]->setCurrentIndex(index);
    m_fields[side][0]->setValue(p[side]->minutes);
    m_fields[side][1]->setValue(p[side]->seconds);
    m_fields[side][2]->setValue(p[side]->frames);
  }
  m_loopCheck->setChecked(m_loop);
  m_autoCheck->setChecked(m_autoName);
  m_deleteCheck->setChecked(m_deleteAll);
  // Setting the same text again would move the cursor to the end while the user is typing.
  if (m_nameEdit->text() != QString::fromUtf8(m_fileName.GetText()))
    m_nameEdit->setText(QString::fromUtf8(m_fileName.GetText()));
  m_updating = was;
}

// For a track starting at sector 15000, the position 1:05.10 is 15000 + 65 * 75 + 10 = 19885.
int CRipSegmentDlg::SectorOf(const Position& p) const {
  return GetCdDrive()->GetTrackStart(p.track) + (p.minutes * 60 + p.seconds) * kSectorsPerSecond + p.frames;
}

int CRipSegmentDlg::DiscEndSector() const {
  CCdDrive* drive = GetCdDrive();
  return drive->GetTrackEnd(drive->GetTrackCount());
}

// Limits a position to the track's length field by field; a lower field is limited only when the
// higher ones sit at their maximum. In a track of 3:20.40, the entry 3:45.10 becomes 3:20.10,
// while 4:05.00 becomes 3:05.00.
void CRipSegmentDlg::ClampToTrack(Position& p) const {
  unsigned s = 0, f = 0;
  GetCdDrive()->GetTrackLength(p.track, &s, &f);
  const int maxMinutes = static_cast<int>(s / 60), maxSeconds = static_cast<int>(s % 60);
  if (p.minutes > maxMinutes) p.minutes = maxMinutes;
  if (p.minutes == maxMinutes) {
    if (p.seconds > maxSeconds) p.seconds = maxSeconds;
    if (p.seconds == maxSeconds && p.frames > static_cast<int>(f)) p.frames = static_cast<int>(f);
  }
}

QString CRipSegmentDlg::GetLengthText() const { return m_length->text(); }

void CRipSegmentDlg::UpdateLengthText() {
  // The members must reach the controls first, because UpdateAutoName at the end reads them back.
  WriteControls();
  const int a = SectorOf(m_start);
  // An end past the disc is counted only up to the last track's end, as accept does.
  const int b = std::min(SectorOf(m_end), DiscEndSector());
  // An end at or before the start shows a length of zero; without the test the unsigned difference
  // would become huge.
  const unsigned n = b > a ? static_cast<unsigned>(b - a) : 0;
  CStr size, time, text;
  // For 15750 sectors this is 36175 whole kilobytes, or about 35.3 megabytes, and the time below
  // reads "3:30".
  size.Format(CLngString(kStrMegabytes).GetText().c_str(), static_cast<double>(n * kSectorBytes / 1024) / 1024.0);
  time.Format("%u:%02u  ", n / kSectorsPerSecond / 60, n / kSectorsPerSecond % 60);
  text.Format(CLngString(kStrSegmentPlayTimeSize).GetText().c_str(), time.GetText(), size.GetText());
  m_length->setText(QString::fromUtf8(text.GetText()));
  UpdateAutoName();
}

// Replaces the name when it is automatic; otherwise it steps in only for an empty one, so a typed
// name is kept. The controls are the source here, so callers write changed members to them
// beforehand.
void CRipSegmentDlg::UpdateAutoName() {
  TakeMembers();
  if (m_autoName) BuildName();
  else if (m_fileName.IsEmpty()) m_fileName = "Segment";
  WriteControls();
}

void CRipSegmentDlg::BuildName() {
  if (m_start.track == m_end.track) {
    m_fileName.Format("Track%dSegment %d.%d.%d - %d.%d.%d", m_start.track, m_start.minutes, m_start.seconds,
                      m_start.frames, m_end.minutes, m_end.seconds, m_end.frames);
  } else {
    m_fileName.Format("CDSegment %d.%d.%d.%d - %d.%d.%d.%d", m_start.track, m_start.minutes, m_start.seconds,
                      m_start.frames, m_end.track, m_end.minutes, m_end.seconds, m_end.frames);
  }
}

void CRipSegmentDlg::UpdateMarkers() {
  CCdDrive* drive = GetCdDrive();
  // The slider counts whole seconds from the start of the disc, so frames are dropped: a track at
  // sector 15000 with 1:05.10 gives 200 + 65 = 265.
  auto at = [drive](const Position& p) {
    return drive->GetTrackStart(p.track) / kSectorsPerSecond + p.minutes * 60 + p.seconds;
  };
  // The slider reports every move, also these.
  const bool was = m_updating;
  // Without the guard OnMarkerMoved would compute the positions back from whole seconds and lose
  // the frames just entered.
  m_updating = true;
  m_slider->SetMarkerPos(at(m_start), 0);
  m_slider->SetMarkerPos(at(m_end), 1);
  m_updating = was;
  m_slider->update();
}

void CRipSegmentDlg::OnTrackChosen(bool start) {
  if (m_updating) return;
  const int chosen = m_trackCombo[start ? 0 : 1]->currentData().toInt();
  // A start after the end, or an end before the start, is undone.
  if ((start && chosen > m_end.track) || (!start && chosen < m_start.track)) {
    // The members still hold the old track because TakeMembers has not run yet, so writing them
    // back undoes the choice.
    WriteControls();
    return;
  }
  TakeMembers();
  // The minutes and seconds were kept from the former track and may exceed the length of the new
  // one. Start and end in the same track may still be in the wrong order; accept refuses that.
  ClampToTrack(start ? m_start : m_end);
  UpdateLengthText();
  UpdateMarkers();
}

void CRipSegmentDlg::OnFieldEdited() {
  if (m_updating) return;
  // Both sides are read and limited, whichever field changed, since all six share this handler.
  TakeMembers();
  ClampToTrack(m_start);
  ClampToTrack(m_end);
  for (Position* p : {&m_start, &m_end}) {
    p->minutes = std::min(p->minutes, 59);
    p->seconds = std::min(p->seconds, 59);
    p->frames = std::min(p->frames, kMaxFrame);  // a second has 75 frames
  }
  UpdateLengthText();
  UpdateMarkers();
}

long CRipSegmentDlg::OnMarkerMoved(CMarkerSliderCtrl& slider) {
  // Moves made by code are ignored here, and so are those before the track list exists.
  if (m_updating || m_tracks.empty()) return 0;
  // Picks up the name and options as they stand, since WriteControls below would otherwise put
  // older values over them.
  TakeMembers();
  int first = slider.GetMarkerPos(0), second = slider.GetMarkerPos(1);
  // Markers dragged past each other swap roles, so the earlier one is always the start.
  if (first > second) std::swap(first, second);
  CCdDrive* drive = GetCdDrive();
  auto place = [&](int seconds, Position& p) {
    // Finds the last audio track that begins at or before the sector, or the first one when none
    // does. With tracks at 0 and 15000, 210 seconds is sector 15750, which lies 750 sectors into
    // the second track: 0:10.0.
    const int sector = seconds * kSectorsPerSecond;
    int track = m_tracks.front();
    for (int t : m_tracks)
      if (drive->GetTrackStart(t) <= sector) track = t;
    const int offset = std::max(0, sector - drive->GetTrackStart(track));
    p = {track, offset / kSectorsPerSecond / 60, offset / kSectorsPerSecond % 60, offset % kSectorsPerSecond};
    ClampToTrack(p);
  };
  place(first, m_start);
  place(second, m_end);
  const bool was = m_updating;
  m_updating = true;
  // The markers themselves are not set again, so they stay where the user is dragging them.
  WriteControls();
  UpdateLengthText();
  m_updating = was;
  return 0;
}

void CRipSegmentDlg::ShowPlayButton(bool playing) {
  m_playButton->setText(Lng(playing ? kStrSegmentStop : kStrSegmentPlay));
  m_playButton->SetIcon(ThemeIcon(playing ? "media-playback-stop" : "media-playback-start").pixmap(16, 16),
                        QPixmap());
}

// One button both starts and stops, so m_playing is flipped first and then decides.
void CRipSegmentDlg::OnPlay() {
  CWaitCursor wait;
  TakeMembers();
  m_playing = !m_playing;
  if (m_playing) {
    ShowPlayButton(true);
    // The drive takes a track index from 0 and no frames, so playback begins on a whole second.
    GetCdDrive()->PlayTrack(m_start.track - 1, m_start.minutes, m_start.seconds);
    m_timer.start();
    m_elapsed = 0;
    // Whole seconds between both positions: 1000 sectors give 13. A reversed segment gives 0, not
    // a negative count that the timer would never reach.
    m_duration = std::max(0, SectorOf(m_end) - SectorOf(m_start)) / kSectorsPerSecond;
  } else {
    StopPlaying();
  }
}

// Resets button, counters and timer along with the drive, so the next click on Play starts afresh.
void CRipSegmentDlg::StopPlaying() {
  ShowPlayButton(false);
  m_elapsed = m_duration = 0;
  m_playing = false;
  m_timer.stop();
  GetCdDrive()->StopPlayback();
}

void CRipSegmentDlg::OnPlayTimer() {
  // Runs once a second. With a duration of 2, the first two ticks count up and the third ends the
  // pass.
  if (m_elapsed != m_duration) {
    ++m_elapsed;
    return;
  }
  // Reads the controls again, so a changed position or loop option takes effect at the end of the
  // current pass.
  TakeMembers();
  if (m_loop) {
    GetCdDrive()->PlayTrack(m_start.track - 1, m_start.minutes, m_start.seconds);
    m_elapsed = 0;
    m_duration = std::max(0, SectorOf(m_end) - SectorOf(m_start)) / kSectorsPerSecond;
  } else {
    CWaitCursor wait;
    StopPlaying();
  }
}

void CRipSegmentDlg::accept() {
  TakeMembers();
  const int a = SectorOf(m_start);
  // The same limit as in UpdateLengthText, so the item gets the length that was displayed.
  const int b = std::min(SectorOf(m_end), DiscEndSector());
  // The ripper reads [A, B): nothing to read is refused here rather than at the run.
  if (b <= a) {
    MsgBox::Show(CLngString(kStrSegmentEndsBeforeStart).GetText(), {}, MsgBox::OkOnly | MsgBox::IconWarning);
    return;
  }
  // The options are saved only once the segment has been accepted as valid.
  Profile::WriteInt("SettingsFileFormat", "AutoSegmentFileName", m_autoName ? 1 : 0);
  Profile::WriteInt("Settings", "DelAllOnAddSegment", m_deleteAll ? 1 : 0);
  // Without an item only the options are stored and the dialog closes as accepted.
  if (m_item) {
    CTrackItem& item = *m_item;
    item.checked = true;
    item.busy = false;
    item.cd.present = true;
    item.wav.present = false;
    item.mp3.present = false;
    item.ogg.present = false;
    // The index counts from 0, while the track tag further down keeps the disc's own number.
    item.cd.trackIndex = m_start.track - 1;
    item.cd.isSegment = true;
    item.cd.isAudio = true;
    item.cd.startSector = static_cast<uint32_t>(a);
    item.cd.endSector = static_cast<uint32_t>(b);
    // Ten seconds are 750 sectors, or 1764000 bytes.
    item.cd.byteLength = static_cast<uint32_t>(b - a) * kSectorBytes;
    item.SetPlayTime((b - a) / kSectorsPerSecond, true);
    // These texts count from the start of the disc, not of the track: sector 15750 becomes
    // "3:30.00".
    auto mmssff = [](int sector, CStr& out) {
      out.Format("%u:%02u.%02u", sector / kSectorsPerSecond / 60, sector / kSectorsPerSecond % 60,
                 sector % kSectorsPerSecond);
    };
    mmssff(a, item.cd.startText);
    mmssff(b, item.cd.endText);
    // The title keeps the name as typed; only the file names below use the converted form.
    item.tags.title = m_fileName;
    item.tags.titleEdited = false;
    item.tags.track = m_start.track;
    item.ApplyAlbumTags();
    item.RefreshOutputNames();
    // The typed name stays inside the output folder.
    const CStr safe = MakeSafeFileName(m_fileName, GetBackslashReplacement("SymbolReplacementID3toTag").c_str());
    // From here on each format keeps its folder and gets the segment's name with its own
    // extension. This follows RefreshOutputNames, so the segment's name is the one that stays.
    item.wav.SetPathParts(item.wav.folder, safe + ".wav");
    item.ApplyWavSettings();
    item.mp3.SetPathParts(item.mp3.folder, safe + ".mp3");
    item.ApplyMp3Settings();
    item.ogg.SetPathParts(item.ogg.folder, safe + ".ogg");
    item.ApplyOggSettings();
    item.wma.SetPathParts(item.wma.folder, safe + ".wma");
    item.ApplyWmaSettings();
  }
  if (m_playing) {
    CWaitCursor wait;
    StopPlaying();
  }
  QDialog::accept();
}

void CRipSegmentDlg::reject() {
  if (m_playing) {
    CWaitCursor wait;
    StopPlaying();
  }
  TakeMembers();
  // Cancelling still remembers the delete option, but not the one for automatic names.
  Profile::WriteInt("Settings", "DelAllOnAddSegment", m_deleteAll ? 1 : 0);
  QDialog::reject();
}

void CRipSegmentDlg::OnExtractCdSegment(IFrameServices* frame) {
  // The item belongs to this function until it is released to the list, so cancelling or a disc
  // without audio tracks frees it on return.
  auto item = std::make_unique<CTrackItem>(nullptr);
  CRipSegmentDlg dialog(frame ? frame->GetWindow() : nullptr);
  dialog.SetSegmentItem(item.get());
  // The dialog is run only after its controls have been filled successfully.
  if (!dialog.OnInitDialog() || dialog.exec() != QDialog::Accepted) return;
  if (dialog.IsDeleteAll()) ClearTrackList();
  // Looked up after the list may have been cleared, since an earlier pointer could refer to an
  // item that is gone.
  CTrackItem* tail = GetLastTrackItem();
  AppendTrackItem(item.release(), tail);
  // Without a frame the item has still been added; only the display updates are skipped.
  if (!frame) return;
  frame->RefreshCurrentTab();
  if (frame->GetStatusBar()) frame->GetStatusBar()->UpdatePanes();
  frame->RefreshAll();
}

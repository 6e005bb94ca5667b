/*
 * Builds the main window and keeps what it shows in step with the run, the disc and the conversion
 * mode. Create makes the status bar, the commands, the bars and the view, registers the frame with
 * the rest of the program and then calls OnModeChanged, which fills the player formats and loads
 * the list. Commands go through one command table, whose update functions decide what is enabled
 * or checked; for the player they read flags that UpdatePlayerButtons must have worked out before.
 * During a run a timer drives the title, the rows and the progress figures, and the same progress
 * code puts the idle look back once the application is no longer busy. The view, the status bar
 * and the bars can be null, before Create or while a bar is switched off, which is why the refresh
 * methods test them.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenuBar>
#include <QScreen>
#include <QThread>
#include <QToolBar>
#include <QToolTip>
#include <QWindowStateChangeEvent>

#include "app/AppIcons.h"
#include "app/PlayerState.h"
#include "app/player/Player.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "app/tracklist/TrackListPanel.h"
#include "app/settings/SettingsDlg.h"
#include "app/bars/InfoBar.h"
#include "app/bars/MainBar.h"
#include "app/tabs/SettingsTabCtrl.h"
#include "app/ModeCommands.h"
#include "cdrom/CdDrive.h"
#include "controls/MarkerSlider.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "platform/PrivateProfile.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "resources/MenuResources.h"
#include "resources/StringTable.h"
#include "controls/MenuImages.h"
#include "resources/StringIds.h"

namespace {

// Set by the constructor and cleared by the destructor. The pointer does not own the frame.
CTrackwrightMainFrame* g_frame = nullptr;

// The temporary CLngString lives until the end of the full expression, and fromUtf8 copies the
// text, so the result does not depend on it.
QString Lng(unsigned id) { return QString::fromUtf8(CLngString(id).GetText().c_str()); }

// Names of the conversion modes in the window title.
constexpr unsigned kModeNameIds[10] = {kStrModeCdToWav, kStrModeCdToMp3, kStrModeWavToMp3, kStrModeWavToOgg, kStrModeOggToWav,
                                       kStrModeCdToOgg, kStrModeCdToWma, kStrModeWmaToWav, kStrModeWavToWma, kStrModeMp3ToWav};

// Player formats per mode: the combo's items and the player kind of each position.
struct PlayerFormats {
  // Unused positions are null and get no combo entry. They must come last: the combo skips nulls,
  // so a gap would shift the later items away from their kinds.
  const char* items[3];
  // Read with the combo's current position as index; the padding zeros belong to positions that
  // have no item.
  int kinds[3];
};
// Indexed by the mode number, in the same order as kModeNameIds. For mode 1, CD to MP3, the combo
// shows CD, WAV, MP3, and position 2 gives kind 2; for mode 4, OGG to WAV, position 0 gives kind
// 3.
constexpr PlayerFormats kPlayerFormats[10] = {
    {{"CD", "WAV", nullptr}, {0, 1, 0}},   {{"CD", "WAV", "MP3"}, {0, 1, 2}},
    {{"WAV", "MP3", nullptr}, {1, 2, 0}},  {{"WAV", "OGG", nullptr}, {1, 3, 0}},
    {{"OGG", "WAV", nullptr}, {3, 1, 0}},  {{"CD", "OGG", nullptr}, {0, 3, 0}},
    {{"CD", "WMA", nullptr}, {0, 4, 0}},   {{"WMA", "WAV", nullptr}, {4, 1, 0}},
    {{"WAV", "WMA", nullptr}, {1, 4, 0}},  {{"MP3", "WAV", nullptr}, {2, 1, 0}},
};

// The player's states per kind: playing one item, playing all, paused.
constexpr int kPlayerStates[5][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {15, 16, 17}, {21, 22, 23}};

// The player enable flags, in the frame's order.
constexpr unsigned kPlayerCommands[9] = {kCmdNextTrack, kCmdPause, kCmdPlayAll, kCmdPlaySelected, kCmdPreviousTrack,
                                         kCmdRewind, kCmdForward, kCmdStopPlaying, kCmdExtractSegment};
// Each value is an index into m_playerFlags and, through IsPlayerEnabled, into kPlayerCommands, so
// both lists must keep the same order: FlagPause is 1 and kCmdPause stands at index 1. Adding a
// flag means adding its command at the same place and widening the loop in IsPlayerEnabled.
enum PlayerFlag { FlagNext, FlagPause, FlagPlayAll, FlagPlay, FlagPrevious, FlagRewind,
                  FlagForward, FlagStop, FlagSegment };

// The player tool bar: command and theme icon; 0 is a separator.
struct PlayerButton {
  unsigned command;
  const char* icon;
};
constexpr PlayerButton kPlayerButtons[] = {
    {kCmdEject, "media-eject"}, {0, nullptr},
    {kCmdPlayFormat, nullptr}, {0, nullptr},
    {kCmdRewind, "media-seek-backward"}, {kCmdForward, "media-seek-forward"},
    {kCmdPreviousTrack, "media-skip-backward"}, {kCmdNextTrack, "media-skip-forward"},
    {0, nullptr}, {kCmdPlayAll, "media-playlist-repeat"},
    {kCmdPlaySelected, "media-playback-start"}, {kCmdStopPlaying, "media-playback-stop"},
    {kCmdPause, "media-playback-pause"}, {0, nullptr},
    {kCmdPlayPosition, nullptr}, {0, nullptr},
    {kCmdVolumeControl, "audio-volume-high"},
};

// The shortcuts of the main window (kMainAcceleratorId).
struct Accelerator {
  unsigned command;
  QKeyCombination key;
};
// Fixed keys only. Ctrl+E is not among them because it moves with the mode; SetStartShortcut hands
// it out.
const Accelerator kAccelerators[] = {
    {kCmdRefreshCd, Qt::CTRL | Qt::Key_R}, {kCmdStop, Qt::CTRL | Qt::Key_S},
    {kCmdFreedbInfo, Qt::CTRL | Qt::Key_F}, {kCmdOutputDirectory, Qt::CTRL | Qt::Key_O},
    {kCmdOpenFile, Qt::CTRL | Qt::Key_Insert}, {kCmdOpenDirectory, QKeyCombination(Qt::Key_Insert)},
    {kCmdCheckAll, Qt::CTRL | Qt::Key_A}, {kCmdUncheckAll, Qt::CTRL | Qt::Key_U},
    {kCmdInvertAll, Qt::CTRL | Qt::Key_I}, {kCmdEditTitle, QKeyCombination(Qt::Key_Return)},
    {kCmdTrackInfo, Qt::ALT | Qt::Key_Return}, {kCmdPlay, Qt::CTRL | Qt::Key_P},
    {kCmdSettings, QKeyCombination(Qt::Key_F12)}, {kCmdHelp, QKeyCombination(Qt::Key_F1)},
    {kCmdSelectTab1, Qt::ALT | Qt::Key_1}, {kCmdSelectTab2, Qt::ALT | Qt::Key_2},
    {kCmdSelectTab3, Qt::ALT | Qt::Key_3}, {kCmdSelectTab4, Qt::ALT | Qt::Key_4},
};


// Menu texts come from the language file only where it translates them: the built-in text of a
// command is its status-bar hint.
bool IsTranslated(unsigned id) {
  // Without a language file the built-in texts are in use and nothing counts as translated.
  if (theLngFilePath.empty()) return false;
  CLngString text;
  const char* section = text.GetSectionName(id);
  // The default is empty, so a missing key and a key with an empty value both count as
  // untranslated, and the caller keeps the text the menu already has.
  return section && !PrivateProfile::GetString(theLngFilePath, section, std::to_string(id), "").empty();
}

}  // namespace

// Null before the frame is constructed and again after it is destroyed, so callers have to test
// the result.
CTrackwrightMainFrame* GetMainFrame() { return g_frame; }

// Only connects timers and signals; the child windows come in Create. The lookup timer writes its
// text again on each tick, so another message shown meanwhile is replaced until StopLookupTimer is
// called.
CTrackwrightMainFrame::CTrackwrightMainFrame(IApplicationControl& app)
    : m_app(app), m_trackInfo(*this) {
  g_frame = this;
  setObjectName("TrackwrightMainFrame");
  setWindowIcon(LoadAppIcon(IconProgram));
  m_progressTimer.setInterval(kTimerPeriodMs);
  m_lookupTimer.setInterval(kTimerPeriodMs);
  connect(&m_progressTimer, &QTimer::timeout, this, &CTrackwrightMainFrame::OnProgressTick);
  connect(&m_lookupTimer, &QTimer::timeout, this, [this] {
    if (m_statusBar) m_statusBar->SetMessageById(kStrSearchingAlbumInfo);
  });
  connect(&m_mediaWatcher, &CMediaWatcher::MediaArrived, this, &CTrackwrightMainFrame::OnMediaArrived);
  connect(&m_mediaWatcher, &CMediaWatcher::MediaRemoved, this, &CTrackwrightMainFrame::OnMediaRemoved);
}

CTrackwrightMainFrame::~CTrackwrightMainFrame() {
  // The info window is closed while its services are still registered, and only then are they
  // withdrawn. The comparisons here and below leave a registration alone if another object has
  // taken it over.
  if (GetTrackInfoWindowServices() == &m_trackInfo) {
    CloseTrackInfoWindow();
    SetTrackInfoWindowServices(nullptr);
  }
  if (GetMainWindowServices() == this) SetMainWindowServices(nullptr);
  if (g_frame == this) g_frame = nullptr;
  // The menu bar holds actions of the menu; it goes first.
  setMenuBar(nullptr);
}

// Placement from the settings, at least the room the window's layout needs and inside the screen
// the window lands on. The layout itself keeps the window from being made smaller.
void CTrackwrightMainFrame::PlaceWindow() {
  QRect geometry(Profile::GetInt("Settings", "PosX", 60), Profile::GetInt("Settings", "PosY", 30),
                 Profile::GetInt("Settings", "Width", 720), Profile::GetInt("Settings", "Height", 530));
  // Needs the finished layout, since minimumSizeHint depends on the child windows; Create
  // therefore calls PlaceWindow after the view and the bars exist.
  geometry.setSize(geometry.size().expandedTo(minimumSizeHint()));
  // The centre decides which screen counts. It can lie on no screen, for instance when a saved
  // position belongs to a monitor that is gone, and then the primary screen is used.
  QScreen* screen = QGuiApplication::screenAt(geometry.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The size is trimmed before the position is clamped. Otherwise a window wider than the screen
    // would give std::clamp an upper bound below its lower one, which is undefined.
    geometry.setWidth(std::min(geometry.width(), area.width()));
    geometry.setHeight(std::min(geometry.height(), area.height()));
    if (!area.contains(geometry)) {
      // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919 a window 720
      // wide may start at 1919 - 720 + 1 = 1200 at most, so a saved left of 1500 becomes 1200.
      geometry.moveLeft(std::clamp(geometry.left(), area.left(), area.right() - geometry.width() + 1));
      geometry.moveTop(std::clamp(geometry.top(), area.top(), area.bottom() - geometry.height() + 1));
    }
  }
  resize(geometry.size());
  move(geometry.topLeft());
}

// The order matters: the view's OnInitialUpdate takes the slider that BuildPlayerBar makes,
// PlaceWindow needs the complete layout, and OnModeChanged near the end uses the combo, the view
// and the title texts.
bool CTrackwrightMainFrame::Create() {
  m_statusBar = new CTrackwrightStatusBar(this);
  setStatusBar(m_statusBar);
  m_statusBar->Create();
  m_statusBar->SetCommandTable(&m_commands);

  BuildCommandTable();
  BuildPlayerBar();
  BuildCustomBars();

  m_view = new CTrackwrightView(*this, this);
  setCentralWidget(m_view);
  m_view->OnInitialUpdate(m_slider);
  PlaceWindow();

  m_tray.Create(this, WM_TRAY_NOTIFY, "Trackwright", LoadAppIcon(IconProgram), 0);
  m_trayIcon = IconProgram;
  // IsInTray takes a visible icon to mean that the window is in the tray, so the icon has to start
  // hidden.
  m_tray.HideIcon();

  const QString product = QString::fromUtf8(theVersionInfo.GetProductName().GetText());
  const QString version = QString::fromUtf8(theVersionInfo.GetFileVersion().GetText());
  // The ten titles and the two progress texts are read once here. UpdateTitle and
  // UpdateRunProgress use these copies and do not look at the language file again.
  for (int mode = 0; mode < 10; ++mode)
    m_titles[mode] = product + " " + version + " [ " + Lng(kStrMode) + ": " + Lng(kModeNameIds[mode]) + " ]";
  m_trackText = Lng(kStrTrackOfTotal);
  m_timeText = Lng(kStrTimeLeft);
  m_volumeControl.SetCommandLine(GetMixerCommandLine().c_str());

  InstallAccelerators();
  SetMainWindowServices(this);
  SetTrackInfoWindowServices(&m_trackInfo);
  m_mediaWatcher.Start();
  OnModeChanged();
  UpdateTitle(false);
  return true;
}

// ---- menus ----

void CTrackwrightMainFrame::RebuildMainMenu(bool initial) {
  // The new menu is completed before the old one is touched, so when LoadMenu fails the current
  // menu stays in place.
  auto menu = std::make_unique<OdMenu>(this);
  if (!menu->LoadMenu(MainMenuOfMode(theSettings.GetMode()))) return;
  if (!initial) ClearLanguageMenuMark();
  // LocalizeMenu adds the drive entries only while this flag is false. With initial false the call
  // below therefore fills the drive menu; afterwards the flag is set to true again in either case.
  m_app.SetBuildingMenu(initial);
  // Text id of the first popup caption. LocalizeMenu counts it up from popup to popup, so the
  // caption ids must be consecutive and in menu order.
  unsigned popupText = kStrMenuAction;
  LocalizeMenu(menu.get(), &popupText, initial, false);
  // The entry for no drive goes once there is at least one drive. It has to survive until here,
  // because LocalizeMenu recognises the drive menu by it.
  if (GetCdDrive()->GetDriveCount() != 0) {
    int position = -1;
    if (OdMenu* owner = menu->FindCommand(kCmdDriveNone, position)) owner->RemoveMenu(position, MF_BYPOSITION);
  }
  m_app.SetBuildingMenu(true);
  if (!initial) menu->LoadToolbar(kMainToolbarId);
  // Hints for the status bar.
  std::function<void(QMenu*)> hint = [&](QMenu* m) {
    for (QAction* action : m->actions()) {
      if (action->menu()) hint(action->menu());
      else if (const unsigned id = CCommandTable::CommandOf(action)) action->setStatusTip(GetMessageString(id));
    }
  };
  hint(menu.get());
  // The bar still shows the actions of the old menu, so it is emptied before the new ones are
  // attached and before the old menu is given up.
  menuBar()->clear();
  menu->AttachToMenuBar(menuBar());
  for (QAction* top : menuBar()->actions())
    if (top->menu()) m_commands.Attach(top->menu());
  // The old menu may still be on the stack (a caller inside one of its signals).
  if (m_menu) m_menu.release()->deleteLater();
  m_menu = std::move(menu);
}

// Walks the menu depth first. With a language file set, every popup takes the next caption id
// before its own entries are visited, so a nested popup uses up its id before the next sibling
// does: a first popup holding one submenu takes n and n + 1, and the second popup gets n + 2.
void CTrackwrightMainFrame::LocalizeMenu(OdMenu* menu, unsigned* nextPopupTextId, bool initial,
                                         bool skipSingleItemMenu) {
  if (!menu || menu->GetMenuItemCount() == 0) return;
  if (skipSingleItemMenu && menu->GetMenuItemCount() == 1) return;
  const bool translated = !theLngFilePath.empty();
  for (int position = 0; position < menu->GetMenuItemCount(); ++position) {
    const QAction* action = menu->actions()[position];
    if (action->isSeparator()) continue;
    if (OdMenu* popup = menu->GetSubMenu(position)) {
      if (translated) {
        // The counter moves on even if this caption has no translation; otherwise the captions
        // after it would get the wrong texts.
        const unsigned textId = (*nextPopupTextId)++;
        CLngString text(textId);
        if (IsTranslated(textId) && !text.IsEmpty()) {
          menu->SetMenuText(position, text.GetText().c_str(), MF_BYPOSITION);
          // A menu bar shows its popups' own captions.
          menu->actions()[position]->setText(QString::fromUtf8(text.GetText().c_str()));
        }
      }
      LocalizeMenu(popup, nextPopupTextId, initial, false);
      continue;
    }
    const unsigned id = menu->GetMenuItemID(position);
    // This entry marks the language menu. The other languages are appended behind it, and the
    // return keeps the loop, which asks for the item count on each pass, from walking over the
    // entries just added.
    if (id == kCmdLanguageEnglish) {
      if (!initial) {
        if (IsTranslated(id))
          menu->SetMenuText(position, CLngString(id).GetText().c_str(), MF_BYPOSITION);
        if (auto items = BuildLanguageMenuItems()) {
          for (const LanguageMenuItem& item : *items)
            menu->AppendMenu(MF_STRING | (item.checked ? unsigned(MF_CHECKED) : 0u), item.commandId, item.caption.c_str());
        }
      }
      return;
    }
    // This entry marks the drive menu, which is filled with the drive names here. The return again
    // keeps the loop away from the new entries.
    if (id == kCmdDriveNone) {
      if (!m_app.IsBuildingMenu()) {
        CCdDrive* drive = GetCdDrive();
        // The count is cut to the number of ids reserved for drives, so the entries cannot run
        // into the ids of other commands. Drives beyond that get no entry.
        const int count = std::min(drive->GetDriveCount(), int(kCmdDriveLast - kCmdDriveFirst + 1));
        for (int i = 0; i < count; ++i)
          menu->AppendMenu(MF_STRING, kCmdDriveFirst + i, drive->GetDriveName(i).GetText());
      }
      return;
    }
    // A menu that already lists drives is left as it is: its entries are drive names, which have
    // no translation.
    if (id >= kCmdDriveFirst && id <= kCmdDriveLast) return;
    if (!initial && IsTranslated(id)) {
      CLngString text(id);
      if (!text.IsEmpty()) menu->SetMenuText(position, text.GetText().c_str(), MF_BYPOSITION);
    }
  }
}

// Takes the tooltip from the language file if one is set, otherwise from the built-in text. A
// built-in "Stop the run\nStop" gives "Stop"; a text without a second part is returned whole, and
// a missing one gives an empty string.
QString CTrackwrightMainFrame::CommandToolTip(unsigned id) {
  if (!theLngFilePath.empty()) {
    CLngString text;
    text.LoadToolTip(id);
    return QString::fromUtf8(text.GetText().c_str());
  }
  // The built-in text of a command holds its tooltip after the prompt.
  const char* text = LoadResourceString(id);
  const QString whole = text ? QString::fromUtf8(text) : QString();
  return whole.section('\n', 1, 1).isEmpty() ? whole : whole.section('\n', 1, 1);
}

// The drive commands share one hint, whichever drive they name. For other ids the loaded message
// comes first and the built-in text is the fallback, of which the part before the line break is
// used: "Stop the run\nStop" gives "Stop the run".
QString CTrackwrightMainFrame::GetMessageString(unsigned id) {
  CLngString text;
  if (id >= kCmdDriveFirst && id <= kCmdDriveLast) {
    text.LoadStatusBarMessage(kStrSetActiveCdDrive);
    return QString::fromUtf8(text.GetText().c_str());
  }
  if (text.LoadStatusBarMessage(id) && !text.IsEmpty()) return QString::fromUtf8(text.GetText().c_str());
  const char* builtIn = LoadResourceString(id);
  if (!builtIn) return {};
  // The prompt is the part before the tooltip.
  const QString whole = QString::fromUtf8(builtIn);
  return whole.section('\n', 0, 0);
}

// ---- the player bar ----

void CTrackwrightMainFrame::BuildPlayerBar() {
  m_playerBar = new QToolBar(this);
  m_playerBar->setObjectName("PlayerBar");
  m_playerBar->setWindowTitle(Lng(kStrPlayerBar));
  m_playerBar->setMovable(false);
  m_playerBar->setFloatable(false);
  m_playerBar->setIconSize(QSize(16, 16));
  m_playerBar->installEventFilter(this);
  addToolBar(Qt::BottomToolBarArea, m_playerBar);
  for (const PlayerButton& b : kPlayerButtons) {
    if (b.command == 0) {
      m_playerBar->addSeparator();
    } else if (b.command == kPlayerComboId) {
      m_playerCombo = new QComboBox(m_playerBar);
      m_playerCombo->setObjectName("PlayerFormat");
      m_playerCombo->setMinimumContentsLength(4);
      // The width follows the minimum length set above and not the items, so the bar keeps its
      // layout when a mode change fills the combo with other formats.
      m_playerCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      m_playerCombo->setToolTip(GetMessageString(kPlayerComboId));
      m_playerCombo->installEventFilter(this);
      m_playerBar->addWidget(m_playerCombo);
      // Fires for changes made in code as well as by the user, which is why OnModeChanged blocks
      // the signal while it refills the combo.
      connect(m_playerCombo, &QComboBox::currentIndexChanged, this, [this] { OnPlayerFormatChanged(); });
    } else if (b.command == kPlayerSliderId) {
      m_slider = new CMarkerSliderCtrl(m_playerBar, CMarkerSliderCtrl::TBS_NOTICKS);
      m_slider->setObjectName("PlayerPosition");
      m_slider->setMinimumWidth(100);
      m_slider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      m_slider->setFixedHeight(22);
      m_slider->SetPageSize(10);
      m_slider->SetTicFreq(30);
      m_slider->SetRange(0, 1, false);
      m_slider->AddMarker(0);
      m_slider->setToolTip(GetMessageString(kPlayerSliderId));
      m_slider->installEventFilter(this);
      m_playerBar->addWidget(m_slider);
    } else {
      // The button is the command table's own action, so its state comes from the update functions
      // registered in BuildCommandTable and is not set here.
      QAction* action = m_commands.ActionFor(b.command, this);
      action->setIcon(ThemeIcon(b.icon));
      action->setText(CommandToolTip(b.command));
      action->setStatusTip(GetMessageString(b.command));
      m_playerBar->addAction(action);
    }
  }
  // Any value other than 0 means shown. SavePlacement does not write 1 for a shown bar, so
  // comparing with 1 would hide it at the next start.
  m_playerBar->setVisible(Profile::GetInt("Settings", "ShowPlayer", 1) != 0);
}

bool CTrackwrightMainFrame::eventFilter(QObject* watched, QEvent* event) {
  // "ShowToolTips" 0: no tooltip for the player bar and the controls on it.
  if (event->type() == QEvent::ToolTip && Profile::GetInt("Settings", "ShowToolTips", 1) == 0) {
    // The setting is read at each tooltip, so a change works at once. Returning true ends the
    // event here and the control never sees it.
    QToolTip::hideText();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Changes the window only; the choice is saved by SavePlacement on closing, unlike that of the
// Main Bar and the Info Bar, which is written when they are toggled.
void CTrackwrightMainFrame::TogglePlayerBar() { m_playerBar->setVisible(!m_playerBar->isVisible()); }

// The Info Bar and the Main Bar exist only while shown; the Main Bar sits above the player bar.
void CTrackwrightMainFrame::BuildCustomBars() {
  // Can be called repeatedly: a bar that exists is not made again, so the toggle commands use it
  // to bring back just the missing one. It goes by the stored settings, which must be written
  // before the call.
  if (Profile::GetInt("Settings", "MainBar", 1) != 0 && !m_mainBar) {
    m_mainBar = new CMainBar(*this, this);
    // The bottom area's last line is its top one.
    addToolBarBreak(Qt::BottomToolBarArea);
    addToolBar(Qt::BottomToolBarArea, m_mainBar);
  }
  if (Profile::GetInt("Settings", "InfoBar", 1) != 0 && !m_infoBar) {
    m_infoBar = new CInfoBar(*this, this);
    addToolBar(Qt::TopToolBarArea, m_infoBar);
  }
}

namespace {

// Hides and deletes a custom bar; a bar may be the one whose menu asked for it.
template <typename Bar>
void DropBar(QMainWindow* frame, Bar*& bar) {
  frame->removeToolBar(bar);
  bar->hide();
  // The object lives on until control returns to the event loop, but the caller's pointer is null
  // at once, so the refreshes already treat the bar as gone.
  bar->deleteLater();
  bar = nullptr;
}

}  // namespace

// Translates the combo's position into a kind through kPlayerFormats. An empty combo reports
// position -1, which like a mode outside 0 to 9 gives kind 0; the result is therefore always a
// valid row of kPlayerStates.
int CTrackwrightMainFrame::GetPlayerKind() const {
  const int mode = theSettings.GetMode();
  const int position = m_playerCombo ? m_playerCombo->currentIndex() : 0;
  if (mode < 0 || mode > 9 || position < 0 || position > 2) return 0;
  return kPlayerFormats[mode].kinds[position];
}

// Looks up the flag that UpdatePlayerButtons last set. A command that is not in kPlayerCommands
// counts as disabled.
bool CTrackwrightMainFrame::IsPlayerEnabled(unsigned command) const {
  for (int i = 0; i < 9; ++i)
    if (kPlayerCommands[i] == command) return m_playerFlags[i];
  return false;
}

void CTrackwrightMainFrame::UpdatePlayerButtons() {
  // Everything is worked out from nothing on each call, so a button stays enabled only if a branch
  // below asks for it.
  m_playerFlags.fill(false);
  m_pauseChecked = false;
  const int kind = GetPlayerKind();
  const int state = thePlayerState.load();
  auto on = [this](std::initializer_list<PlayerFlag> flags) {
    for (PlayerFlag f : flags) m_playerFlags[f] = true;
  };
  // No playing during a run, and none from a CD unless the drive holds an audio disc. All the
  // flags then stay off, including the one for stop.
  const bool blocked = m_app.IsBusy() || (kind == PlayerCd && theCdState.load() != CdStateAudio);
  if (!blocked) {
    // The row holds the three states of the kind in the combo. For kind 2 they are 7, 8 and 9:
    // state 8, playing all, enables everything but play all and the segment command, while state
    // 9, paused, offers play all instead of play and checks the pause button. A state of another
    // kind matches none of the three and is handled as idle.
    const int* s = kPlayerStates[kind];
    if (state == s[0] || state == s[1]) {
      on({FlagRewind, FlagForward, FlagPrevious, FlagNext, FlagPlay, FlagStop, FlagPause});
      if (state != s[1]) on({FlagPlayAll});
    } else if (state == s[2]) {
      on({FlagRewind, FlagForward, FlagPrevious, FlagNext, FlagPlayAll, FlagStop, FlagPause});
      m_pauseChecked = true;
    } else if (kind == PlayerCd) {
      on({FlagSegment, FlagPlayAll, FlagPlay});
    } else {
      if (AnyTrackItemPlayable(kind)) on({FlagPlayAll});
      if (CanPlayTrackItem(kind, GetSelectedTrackIndex(), nullptr)) on({FlagPlay});
    }
  }
  // Comes last because the update functions read the flags set above through IsPlayerEnabled.
  m_commands.UpdateActions();
}

void CTrackwrightMainFrame::OnPlayerFormatChanged() {
  // The player hears of the change first, so that the buttons and the panes below are worked out
  // from the state it leaves behind.
  if (m_view && m_view->GetPlayer()) m_view->GetPlayer()->OnPlayerFormatChanged();
  UpdatePlayerButtons();
  if (m_statusBar) m_statusBar->UpdatePanes();
}

// ---- refresh ----

void CTrackwrightMainFrame::RefreshAll() {
  UpdatePlayerButtons();
  RedrawInfoBar();
  UpdateRunProgress();
  if (m_statusBar) m_statusBar->UpdatePanes();
  if (m_playerBar) m_playerBar->repaint();
  if (m_view) m_view->RefreshCurrentTab();
  UpdateTrackInfoWindow(-1);
  m_commands.UpdateActions();
}

// Like RefreshAll, but the view also renews the rows. The track info window is left out here;
// StopProgressTimer updates it itself, even if this refresh throws.
void CTrackwrightMainFrame::RefreshAfterRun() {
  UpdatePlayerButtons();
  RedrawInfoBar();
  UpdateRunProgress();
  if (m_statusBar) m_statusBar->UpdatePanes();
  if (m_view) m_view->RefreshTabAndRows();
  m_commands.UpdateActions();
}

void CTrackwrightMainFrame::RefreshTotals() {
  UpdateRunProgress();
  if (m_statusBar) m_statusBar->UpdatePanes();
}

void CTrackwrightMainFrame::OnClearStatus() {
  CTrackListPanel* panel = m_view ? m_view->GetTrackListPanel() : nullptr;
  // The index is 0 when nothing is selected, so the first item is then the one cleared. With an
  // empty list the test of the item below ends the method.
  const int row = GetSelectedTrackIndex();
  CTrackItem* item = GetTrackItemAt(row);
  if (!panel || !item) return;
  if (item->ClearStatus(false) != 0) panel->RefreshRow(row, item);
  RefreshTotals();
  UpdateTrackInfoWindow(-1);
}

void CTrackwrightMainFrame::OnClearStatusForAll() {
  CTrackListPanel* panel = m_view ? m_view->GetTrackListPanel() : nullptr;
  if (!panel) return;
  bool cleared = false;
  for (CTrackItem* item = theTrackList; item; item = item->next) {
    // Asked before ClearStatus, which would take away what it looks for. The flag keeps the step
    // below from checking items when there was nothing to clear.
    cleared |= item->HasClearableStatus();
    item->ClearStatus(true);
  }
  // The worker unchecks what it has finished; items made ready for another run are checked
  // again when nothing is left checked, so that the run can start at once.
  if (cleared && CountSelectedTrackItems() == 0)
    for (CTrackItem* item = theTrackList; item; item = item->next)
      if (item->NeedsWork()) item->checked = true;
  panel->RefreshAllRows();
  RefreshTotals();
  UpdateTrackInfoWindow(-1);
}

void CTrackwrightMainFrame::RedrawInfoBar() {
  if (m_infoBar) m_infoBar->update();
}

int CTrackwrightMainFrame::GetSelectedTrackIndex() { return m_view ? m_view->GetSelectedTrackIndex() : 0; }

int CTrackwrightMainFrame::GetCurrentTab() { return m_view ? m_view->GetCurrentTab() : 0; }

void CTrackwrightMainFrame::RefreshCurrentTab() {
  if (m_view) m_view->RefreshCurrentTab();
}

void CTrackwrightMainFrame::UpdateSelectedRow(CTrackItem* item) {
  if (m_view && m_view->GetTrackListPanel()) m_view->GetTrackListPanel()->UpdateSelectedRow(item);
}

void CTrackwrightMainFrame::CloseMainWindow() { close(); }

// ---- a run ----

void CTrackwrightMainFrame::StartProgressTimer() {
  // UpdateRunProgress chooses between run and idle by asking IsBusy, so the application must
  // already report busy here. RefreshAll shows the first figures without waiting for the first
  // tick.
  m_progressTimer.start();
  RefreshAll();
}

void CTrackwrightMainFrame::StopProgressTimer() {
  // Needs IsBusy to be false already; otherwise the refresh would show run figures again and, with
  // the timer stopped, no later tick would correct them.
  m_progressTimer.stop();
  UpdateTitle(false);
  try {
    RefreshAfterRun();
  } catch (...) {
    // The end of a run always completes.
  }
  UpdateTrackInfoWindow(-1);
}

void CTrackwrightMainFrame::OnProgressTick() {
  UpdateTitle(true);
  // With the window hidden the rows and the info window are not updated. The title and the
  // progress still are, because the tray tooltip and the tray icon are taken from them.
  if (!IsInTray()) {
    if (m_view && m_view->GetTabCtrl()->currentIndex() == 0 && m_view->GetTrackListPanel())
      m_view->GetTrackListPanel()->UpdateActiveRows();
    UpdateTrackInfoWindow(-1);
  }
  UpdateRunProgress();
}

// A mode outside 0 to 9 gets the title of mode 0. The tray tooltip is set together with the window
// title, so the two stay the same.
void CTrackwrightMainFrame::UpdateTitle(bool running) {
  const int mode = theSettings.GetMode();
  const QString& wanted = m_titles[mode >= 0 && mode < 10 ? mode : 0];
  if (running) {
    // The count of finished items starts at 1: with two targets present and five items checked the
    // counters are 3, the number of added items and 5. While they equal those of the last call,
    // the title is not compared again.
    int done = 1, checked = 0;
    for (const CTrackItem* item = theTrackList; item; item = item->next) {
      if (item->GetTargetPart().present) ++done;
      if (item->checked) ++checked;
    }
    const std::array<int, 3> counters{done, GetAddedTrackItemCount(), checked};
    if (counters == m_titleCache) return;
    m_titleCache = counters;
  }
  if (windowTitle() != wanted) {
    setWindowTitle(wanted);
    m_tray.SetTooltipText(wanted.toUtf8().constData());
  }
}

void CTrackwrightMainFrame::UpdateRunProgress() {
  if (m_app.IsBusy()) {
    const CRunProgress::Figures f = m_progress.Update(theTrackList, CRunProgress::Clock::now());
    m_runPercent = f.percent;
    if (m_mainBar) {
      const QString left = QString::fromUtf8(CRunProgress::FormatTimeLeft(f.secondsLeft).c_str());
      // The two texts are printf formats and come from the interface language: the first must take
      // two whole numbers, track and total in that order, the second one string. QString::asprintf
      // reads %s as UTF-8, hence the conversion of the time.
      m_mainBar->SetProgress(m_runPercent,
                             QString::asprintf(m_trackText.toUtf8().constData(), f.trackNumber, f.trackCount),
                             QString::asprintf(m_timeText.toUtf8().constData(), left.toUtf8().constData()));
    }
    // The tray follows the run whether or not the Main Bar is shown.
    SetTrayProgressIcon(m_runPercent);
  } else {
    if (m_mainBar) m_mainBar->SetProgress(0, {}, {});
    // Forgets the figures of the finished run, so that the next one does not reckon its time from
    // them.
    m_progress.Reset();
    m_runPercent = 0;
    SetTrayIdleIcon();
  }
  if (m_mainBar && !IsInTray()) m_mainBar->update();
}

void CTrackwrightMainFrame::SetTrayProgressIcon(int percent) {
  // Several percentages can share an icon, so the tray is touched only when the icon changes and
  // not on every tick. m_trayIcon must always name the icon last set, or this test would skip a
  // change that is needed.
  const unsigned icon = CRunProgress::TrayIconOfPercent(percent);
  if (icon == m_trayIcon) return;
  m_trayIcon = icon;
  m_tray.SetIcon(LoadAppIcon(icon));
}

void CTrackwrightMainFrame::SetTrayIdleIcon() {
  if (m_trayIcon == IconProgram) return;
  m_trayIcon = IconProgram;
  m_tray.SetIcon(LoadAppIcon(IconProgram));
}

void CTrackwrightMainFrame::RestoreWindowOnFinish() {
  // Does nothing for a window that is merely minimised or covered; only one hidden in the tray is
  // brought back.
  if (Profile::GetInt("Settings", "OpenWindowOnFinish", 1) != 0 && IsInTray()) RestoreFromTray();
}

// ---- tray ----

bool CTrackwrightMainFrame::IsInTray() const { return m_tray.IsEnabled() && !m_tray.IsHidden(); }

void CTrackwrightMainFrame::MinimizeToTray() {
  // Without a tray the window minimises as any other.
  if (!m_tray.IsEnabled()) return;
  // The icon is shown before the window goes, so the user is never left without a way back to the
  // program.
  m_tray.ShowIcon();
  hide();
}

void CTrackwrightMainFrame::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
  // Hiding the icon is also what makes IsInTray false, so the following ticks update the rows
  // again.
  m_tray.HideIcon();
}

// A press of the left button restores the window, a release of the right one opens the tray menu,
// and other messages go on to the tray object. The states are brought up to date before the menu
// opens, and a result of 0 means that nothing was chosen.
long CTrackwrightMainFrame::OnTrayNotify(unsigned, unsigned, unsigned mouseMessage) {
  if (mouseMessage == WM_LBUTTONDOWN) {
    RestoreFromTray();
  } else if (mouseMessage == WM_RBUTTONUP) {
    OdMenu menu;
    if (menu.LoadMenu(MenuTray)) {
      menu.LoadToolbar(kMainToolbarId);
      if (OdMenu* popup = menu.GetSubMenu(0)) {
        m_commands.UpdateMenu(popup);
        if (const unsigned command = popup->TrackPopupMenu(QCursor::pos())) m_commands.Post(command);
      }
    }
  } else {
    return m_tray.OnTrayNotification(WM_TRAY_NOTIFY, mouseMessage);
  }
  return 0;
}

void CTrackwrightMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
      Profile::GetInt("Settings", "MinimizeToSysTray", 0) != 0) {
    // Hidden after the minimise has been handled.
    QTimer::singleShot(0, this, [this] {
      // Tested again because the window may have been restored between the event and this call;
      // hiding it then would take away a window the user has just opened.
      if (windowState() & Qt::WindowMinimized) MinimizeToTray();
    });
  }
}

// ---- mode, disc and media ----

void CTrackwrightMainFrame::OnModeChanged() {
  RedrawInfoBar();
  UpdateRunProgress();
  UpdateCdStatePane(true);
  const int mode = theSettings.GetMode();
  if (m_playerCombo && mode >= 0 && mode < 10) {
    // Clearing and filling the combo changes its index and would call OnPlayerFormatChanged with
    // the list half built. The blocker covers this block, and UpdatePlayerButtons at the end does
    // the work once.
    const QSignalBlocker block(m_playerCombo);
    m_playerCombo->clear();
    for (const char* item : kPlayerFormats[mode].items)
      if (item) m_playerCombo->addItem(item);
    m_playerCombo->setCurrentIndex(0);
  }
  // The list of the mode: the disc re-read, or the input folder loaded.
  if (m_view) m_view->OnRefreshCd();
  // The steps from here on follow the loading of the list: for kinds other than CD the player
  // buttons depend on which items can be played.
  if (m_view) m_view->SelectEncoderPage(true);
  SetStartShortcut();
  UpdateTitle(false);
  UpdatePlayerButtons();
}

void CTrackwrightMainFrame::UpdateCdStatePane(bool relayout) {
  if (!m_statusBar) return;
  // The panes are laid out anew only when the source changes between CD and files; otherwise new
  // texts are enough.
  if (relayout && m_statusBar->HasCdLayout() != theSettings.IsSourceCd()) m_statusBar->SetupPanes();
  m_statusBar->UpdatePanes();
}

void CTrackwrightMainFrame::OnMediaArrived(char driveLetter) {
  // Ignored while the disc is being read, in a mode that does not read from CD, and during a run,
  // whose list must not be replaced.
  if ((m_view && m_view->IsRefreshingCd()) || !theSettings.IsSourceCd() || m_app.IsBusy()) return;
  // The letter is turned into an index from 0, so 'D' gives 3. Only the drive currently selected
  // counts; a disc put into another one changes nothing.
  if (!m_app.IsCdLetter(driveLetter - 'A') || driveLetter != GetCdDrive()->GetDriveLetter()) return;
  if (m_statusBar) m_statusBar->SetMessageById(kStrReadingCd);
  if (m_view) m_view->RefreshCdTrackList();
  else RefreshAll();
}

void CTrackwrightMainFrame::OnMediaRemoved(char driveLetter) {
  if ((m_view && m_view->IsRefreshingCd()) || !theSettings.IsSourceCd() || m_app.IsBusy()) return;
  if (!m_app.IsCdLetter(driveLetter - 'A') || driveLetter != GetCdDrive()->GetDriveLetter()) return;
  // The items stay in the list and only lose their CD part.
  for (CTrackItem* item = theTrackList; item; item = item->next) item->cd.present = false;
  // Set before RefreshAll, because UpdatePlayerButtons reads the disc state to decide whether the
  // CD can be played.
  theCdState = CdStateNoDisc;
  RefreshAll();
}

void CTrackwrightMainFrame::StartLookupTimer() { m_lookupTimer.start(); }

void CTrackwrightMainFrame::OnFreedbLookupDone() {
  RedrawInfoBar();
  if (m_statusBar) m_statusBar->UpdatePanes();
  if (m_view) m_view->RefreshTabAfterLookup();
  m_commands.UpdateActions();
}

void CTrackwrightMainFrame::SyncChecksFromList() {
  if (m_view && m_view->GetTrackListPanel()) m_view->GetTrackListPanel()->SyncChecksFromList();
}

void CTrackwrightMainFrame::OpenCdDoorForDisc() {
  if (m_view) m_view->SetCdDoor(true, false, true);
}

void CTrackwrightMainFrame::RefreshCd() {
  if (m_view) m_view->OnRefreshCd();
}

void CTrackwrightMainFrame::StopLookupTimer() {
  m_lookupTimer.stop();
  // The message is cleared only if it is still the search text, so that another one shown in the
  // meantime is not wiped out.
  if (m_statusBar && m_statusBar->GetMessageText() == Lng(kStrSearchingAlbumInfo)) m_statusBar->SetMessageText(QString());
}

void CTrackwrightMainFrame::ShowLookupFailure(const std::string& failure) {
  // Call this after StopLookupTimer: while that timer runs, its next tick would write the search
  // text over the failure.
  if (!m_statusBar) return;
  CLngString text;
  if (failure.empty())
    text.Load(kStrNoAlbumInfoFound);
  else
    text.LoadFormat(kStrNoAlbumInfoFoundReason, failure.c_str());
  m_statusBar->SetMessageText(QString::fromUtf8(text.GetText().c_str()));
}

// ---- closing ----

void CTrackwrightMainFrame::SavePlacement() {
  // A minimised window or one hidden in the tray does not show the placement the user chose, so
  // the values saved before are kept.
  if (Profile::GetInt("Settings", "SavePosAndSize", 1) != 0 && !isMinimized() && isVisible()) {
    if (isMaximized()) {
      // Only the flag is written, so the position and size of the normal window remain stored and
      // are not replaced by those of the full screen.
      Profile::WriteInt("Settings", "Maximized", 1);
    } else {
      Profile::WriteInt("Settings", "Maximized", 0);
      const QRect frame = geometry();
      if (Profile::GetInt("Settings", "SavePos", 1) != 0) {
        Profile::WriteInt("Settings", "PosX", frame.left());
        Profile::WriteInt("Settings", "PosY", frame.top());
      }
      if (Profile::GetInt("Settings", "SaveSize", 1) != 0) {
        Profile::WriteInt("Settings", "Width", frame.width());
        Profile::WriteInt("Settings", "Height", frame.height());
      }
    }
  }
  // isHidden asks whether the bar itself was switched off. isVisible would also be false when the
  // whole frame is hidden in the tray, and the bar would be missing at the next start.
  Profile::WriteInt("Settings", "ShowPlayer", m_playerBar && !m_playerBar->isHidden() ? 268435456 : 0);
}

void CTrackwrightMainFrame::closeEvent(QCloseEvent* event) {
  // The run and the lookup end before the window goes; the wait keeps the window on screen.
  m_app.StopWorkForExit();
  // Done while the window is still visible, since SavePlacement skips the position and size of a
  // hidden one.
  SavePlacement();
  m_mediaWatcher.Stop();
  event->accept();
}

// ---- commands ----

const char* CTrackwrightMainFrame::GetCurrentHelpTopic() const {
  // Ordered by tab; a tab without an entry gets the introduction.
  static const char* const kTopics[] = {"01_introduction.htm", "04_tab_id3_tag.htm",
                                        "04_tab_filename.htm", "04_tab_cd_wav_mp3.htm"};
  const int tab = m_view ? m_view->GetCurrentTab() : 0;
  return kTopics[tab >= 0 && tab < 4 ? tab : 0];
}

void CTrackwrightMainFrame::InstallAccelerators() {
  for (const Accelerator& a : kAccelerators) {
    QAction* action = m_commands.ActionFor(a.command, this);
    action->setShortcut(QKeySequence(a.key));
    action->setShortcutContext(Qt::WindowShortcut);
  }
}

void CTrackwrightMainFrame::SetStartShortcut() {
  // Ctrl+E starts the current mode's conversion; one action holds it at a time.
  const int mode = theSettings.GetMode();
  // All ten actions are written on each call, which also takes the key from the previous mode. If
  // two enabled actions of one window shared it, Qt would report an ambiguous shortcut and trigger
  // neither.
  for (int m = 0; m < 10; ++m) {
    QAction* action = m_commands.ActionFor(kStartCommands[m], this);
    action->setShortcut(m == mode ? QKeySequence(Qt::CTRL | Qt::Key_E) : QKeySequence());
  }
}

// Add registers a handler, with or without an update function; SetUpdate and SetHandler register
// one of the two. The update functions run each time the actions or a menu are refreshed, so they
// should be quick and free of side effects.
void CTrackwrightMainFrame::BuildCommandTable() {
  CCommandTable& t = m_commands;
  // The helpers are local to this method but the table keeps the functions, so later lambdas must
  // capture them by value; a reference would dangle once the method returns.
  auto idle = [this](CCmdUI& ui) { ui.Enable(!m_app.IsBusy()); };
  auto firstTab = [this] { return m_view && m_view->GetTabCtrl()->currentIndex() == 0; };
  auto player = [this](CCmdUI& ui) { ui.Enable(IsPlayerEnabled(ui.id)); };

  t.Add(kCmdSettings, [this](unsigned) { CSettingsDlg::Run(m_app, this); });
  t.Add(kCmdAbout, [](unsigned) { ShowAboutDialog(); });
  t.Add(kCmdVolumeControl, [this](unsigned) { m_volumeControl.Run(); });
  t.Add(kCmdHotKeys, [](unsigned) { OpenHelpTopic("08_hot_keys.htm"); });
  t.Add(kCmdHelp, [this](unsigned) { OpenHelpTopic(GetCurrentHelpTopic()); });
  t.Add(kCmdTrayOpen, [this](unsigned) { RestoreFromTray(); });
  t.Add(kCmdVisitWebSite, [](unsigned) { VisitWebSite(); });
  t.Add(kCmdCheckNewVersions, [](unsigned) { CheckForNewVersions(); });
  t.Add(kCmdExit, [this](unsigned) { close(); });
  // One handler serves the four commands by subtracting the first id, so the ids must be
  // consecutive and in the order of the tabs.
  for (unsigned id = kCmdSelectTab1; id <= kCmdSelectTab4; ++id)
    t.Add(id, [this](unsigned cmd) {
      if (m_view) m_view->GetTabCtrl()->SelectTab(static_cast<int>(cmd - kCmdSelectTab1));
    });

  // Bars.
  t.Add(kCmdPlayerBar, [this](unsigned) { TogglePlayerBar(); },
        [this](CCmdUI& ui) { ui.SetCheck(m_playerBar && !m_playerBar->isHidden()); });
  t.Add(kCmdMainBar, [this](unsigned) {
          // Taken before DropBar, which sets the pointer to null. The setting is then written
          // before BuildCustomBars, which reads it to decide whether to make the bar. The Info Bar
          // below works the same way.
          const bool show = m_mainBar == nullptr;
          if (m_mainBar) DropBar(this, m_mainBar);
          Profile::WriteInt("Settings", "MainBar", show ? 1 : 0);
          if (show) BuildCustomBars();
        },
        [this](CCmdUI& ui) { ui.SetCheck(m_mainBar != nullptr); });
  t.Add(kCmdInfoBar, [this](unsigned) {
          const bool show = m_infoBar == nullptr;
          if (m_infoBar) DropBar(this, m_infoBar);
          Profile::WriteInt("Settings", "InfoBar", show ? 1 : 0);
          if (show) BuildCustomBars();
        },
        [this](CCmdUI& ui) { ui.SetCheck(m_infoBar != nullptr); });
  t.Add(kCmdStatusBar, [this](unsigned) { m_statusBar->setVisible(!m_statusBar->isVisible()); },
        [this](CCmdUI& ui) { ui.SetCheck(m_statusBar && !m_statusBar->isHidden()); });

  // Languages: a restart takes the new texts.
  t.Add(kCmdLanguageEnglish, [](unsigned) { SwitchInterfaceLanguage(""); },
        [this](CCmdUI& ui) {
          ui.Enable(!m_app.IsBusy());
          ui.SetCheck(theLngFilePath.empty());
        });
  // The entries count from 1 here: kCmdLanguageFirst gives 1, the next id 2. English has its own
  // command above.
  t.AddRange(kCmdLanguageFirst, kCmdLanguageLast,
             [](unsigned id) { SelectLanguageMenuItem(static_cast<int>(id - kCmdLanguageFirst + 1)); }, idle);

  // Drives.
  t.AddRange(kCmdDriveFirst, kCmdDriveLast,
             [this](unsigned id) { m_app.SelectCdDrive(static_cast<int>(id - kCmdDriveFirst)); },
             [this](CCmdUI& ui) {
               ui.SetCheck(static_cast<int>(ui.id - kCmdDriveFirst) == GetCdDrive()->m_currentDrive);
               ui.Enable(!m_app.IsBusy() && theSettings.IsSourceCd());
             });

  // Commands whose action belongs to the view: the state is decided here.
  t.SetUpdate(kCmdOutputDirectory, idle);
  t.SetUpdate(kCmdOpenFile, [](CCmdUI& ui) { ui.Enable(!theSettings.IsSourceCd()); });
  t.SetUpdate(kCmdOpenDirectory, [](CCmdUI& ui) { ui.Enable(!theSettings.IsSourceCd()); });
  t.SetUpdate(kCmdTrackInfo, [firstTab](CCmdUI& ui) { ui.Enable(firstTab() && HasTrackItems()); });
  t.Add(kCmdClearStatus, [this](unsigned) { OnClearStatus(); },
        [firstTab, this](CCmdUI& ui) {
          const CTrackItem* item = GetTrackItemAt(GetSelectedTrackIndex());
          ui.Enable(!m_app.IsBusy() && firstTab() && HasTrackItems() && item && item->HasClearableStatus());
        });
  t.Add(kCmdClearStatusAll, [this](unsigned) { OnClearStatusForAll(); },
        [firstTab, this](CCmdUI& ui) {
          ui.Enable(!m_app.IsBusy() && firstTab() && HasTrackItems() && HasClearableTrackStatus());
        });
  t.SetUpdate(kCmdEditTitle, [firstTab, this](CCmdUI& ui) {
    const CTrackItem* item = HasTrackItems() ? GetTrackItemAt(GetSelectedTrackIndex()) : nullptr;
    ui.Enable(firstTab() && item && !item->busy);
  });
  t.SetUpdate(kCmdCheckAll, [firstTab](CCmdUI& ui) {
    bool unchecked = false;
    // Stops at the first unchecked item. An empty list leaves the flag false, so the command is
    // then disabled.
    for (const CTrackItem* i = theTrackList; i && !unchecked; i = i->next) unchecked = !i->checked;
    ui.Enable(unchecked && firstTab());
  });
  t.SetUpdate(kCmdUncheckAll, [firstTab](CCmdUI& ui) { ui.Enable(CountSelectedTrackItems() > 0 && firstTab()); });
  t.SetUpdate(kCmdInvertAll, [firstTab](CCmdUI& ui) { ui.Enable(HasTrackItems() && firstTab()); });
  t.SetUpdate(kCmdStop, [this](CCmdUI& ui) { ui.Enable(m_app.IsBusy()); });
  t.SetUpdate(kCmdFreedbInfo, [this](CCmdUI& ui) {
    // With a CD as source the list must hold at least one audio track; with files any item will
    // do.
    ui.Enable(!m_app.IsBusy() && HasTrackItems() && (!theSettings.IsSourceCd() || GetFirstAudioTrackItem()));
  });
  t.SetUpdate(kCmdExtractSegment, player);
  t.SetUpdate(kCmdPlay, [this](CCmdUI& ui) {
    ui.Enable(IsPlayerEnabled(kCmdPlaySelected) || IsPlayerEnabled(kCmdPlayAll));
  });
  t.SetUpdate(kCmdEject, [this](CCmdUI& ui) {
    ui.Enable(!m_app.IsBusy() && GetCdDrive()->GetDriveCount() > 0 && theSettings.IsSourceCd());
  });
  // Gives the plain player rule to the whole id range, kCmdPause included. The separate rule for
  // pause, which also sets the check mark, must therefore be registered after this loop.
  for (unsigned id = kCmdRewind; id <= kCmdPause; ++id) t.SetUpdate(id, player);
  t.SetUpdate(kCmdPause, [this](CCmdUI& ui) {
    ui.Enable(IsPlayerEnabled(kCmdPause));
    ui.SetCheck(m_pauseChecked);
  });
  t.SetUpdate(kCmdPlayPosition, [this](CCmdUI& ui) {
    ui.Enable(IsPlayerEnabled(kCmdStopPlaying) || IsPlayerEnabled(kCmdPlaySelected) || IsPlayerEnabled(kCmdPlayAll) ||
              IsPlayerEnabled(kCmdPause));
  });
  // The start commands: only the current mode's, when something is left to convert.
  for (int mode = 0; mode < 10; ++mode)
    t.SetUpdate(kStartCommands[mode], [this, mode](CCmdUI& ui) { ui.Enable(theSettings.GetMode() == mode && m_app.CanStart()); });
  t.SetHandler(kCmdTrackInfo, [this](unsigned) {
    // The checks shown in the list are brought up to date before the info window opens on the
    // selected item.
    SyncChecksFromList();
    ShowTrackInfoWindow(GetSelectedTrackIndex(), true);
  });
  t.SetHandler(kCmdFreedbInfo, [this](unsigned) {
    // A query in the foreground; the windows are refreshed only if it reports success.
    if (m_app.QueryDiscInfo(false)) RefreshAll();
  });
  t.Add(kCmdSubmitFreedb, [this](unsigned) {
          if (m_app.SubmitDiscInfo()) RefreshAll();
        },
        [](CCmdUI& ui) { ui.Enable(AnyTrackTitleEdited()); });
  for (int mode = 0; mode < 10; ++mode)
    t.SetUpdate(kModeCommands[mode], [this, mode](CCmdUI& ui) {
      // A mode can need both conditions: CD to WMA is enabled only if WMA is available and there
      // is a drive, while WAV to MP3 needs neither. The check mark follows the current mode even
      // when the command is disabled.
      const bool wma = mode == ModeCdToWma || mode == ModeWmaToWav || mode == ModeWavToWma;
      const bool cd = mode == ModeCdToWav || mode == ModeCdToMp3 || mode == ModeCdToOgg || mode == ModeCdToWma;
      ui.Enable(!m_app.IsBusy() && (!wma || m_app.IsWmaAvailable()) && (!cd || GetCdDrive()->GetDriveCount() > 0));
      ui.SetCheck(theSettings.GetMode() == mode);
    });
  t.SetUpdate(kCmdRefreshCd, [this](CCmdUI& ui) {
    ui.Enable(theSettings.IsSourceCd() && m_view && !m_app.IsBusy() && m_view->GetTabCtrl()->currentIndex() == 0);
  });
}

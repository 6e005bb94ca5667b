/*
 * Starts and ends the program around one global application object and carries out changes of the
 * conversion mode. InitInstance registers the services, loads the settings and looks for drives
 * and the WMA codec before it builds the window; the fallbacks for a missing drive or codec come
 * last, since they show boxes and may change the mode. ExitInstance stops the workers first, then
 * destroys the window, and after that lets go of the list, the drive and the plug-ins. ReadCdState
 * shares its result with the view through theCdState.
 */
#include "app/TrackwrightApp.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <ctime>

#include "albummanager/FreedbEditorDlg.h"
#include "app/AutoPlay.h"
#include "app/MainFrame.h"
#include "app/StatusBar.h"
#include "app/View.h"
#include "app/tracklist/TrackListPanel.h"
#include "core/TrackListLoader.h"
#include "core/TrackItem.h"
#include "audio/ConversionWorker.h"
#include "audio/WinampSource.h"
#include "app/dialogs/AboutDlg.h"
#include "audio/WmaCodec.h"
#include "core/WmaSettings.h"
#include "cdrom/CdDrive.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "controls/QtTranslations.h"
#include "core/SystemUtils.h"
#include "core/TrackList.h"
#include "freedb/CddbOptions.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ScsiDevice.h"
#include "platform/WorkerThreads.h"
#include "resources/StringIds.h"

CTrackwrightApp theApp;

namespace {

constexpr const char* kCreateFailed =
    "Unable to create a main window of the Trackwright.\nPerhaps there's no enought free memory.\n"
    "Please close some programs and then run the program again.";

// The factory output-name templates: compilation and album lists of the four audio formats,
// then the playlist names.
const char* const kCompilationTemplates[] = {
    "<album>\\<number>.<artist> - <title>",
    "<album>\\<number> <title>",
    "<album>\\Track <number>",
    "New\\<album> <bitrate>kbps\\<artist> - <title>",
    "<genre>\\<album> <year>\\<number> - <artist> - <title>",
    "<genre>\\<album> - <number>",
    "<artist> - <title>",
    "<number> <title>",
    "<number>.<artist> - <title>",
};
const char* const kAlbumTemplates[] = {
    "<artist>\\<album>\\<number>.<title>",
    "<artist>\\<artist> <year> '<album>'\\<number> <title>",
    "<artist>\\<album>\\Track <number>",
    "New\\<artist> <year> '<album>'\\<number> - <title>",
    "<genre>\\<artist> <year> <album>\\<number>-<title>",
    "<genre>\\<artist>\\<year> - <album>\\<number>. <title>",
    "<album>\\<number> <title>",
    "<genre>\\<artist> <number> <title>",
    "<artist> - <title>",
    "<number> <title>",
    "<number> <artist> - <title>",
};
const char* const kPlaylistCompilationTemplates[] = {
    "<album>", "playlist", "<album> (<year>)", "<year> <album> (<bitrate> kbps)"};
const char* const kPlaylistTemplates[] = {
    "<album>",          "<artist> <year> '<album>'", "playlist",
    "<artist> - <album>", "<artist> (<year>)",        "<album> (<bitrate> kbps)",
    "<year> - <album>", "<year> - <artist> - <album>", "(<year>) - <album>",
    "<artist>"};

// The array comes by reference so that N is its real length: the nine compilation names become
// Template0 to Template8, with the first one selected.
template <size_t N>
void WriteTemplateSection(const std::string& section, const char* const (&templates)[N]) {
  Profile::WriteInt(section, "LastSelection", 0);
  for (size_t i = 0; i < N; ++i)
    Profile::WriteString(section, "Template" + std::to_string(i), templates[i]);
}

// The warning counters allow a box on the first three starts only.
bool TakeWarningTurn(const char* counter) {
  // A missing counter reads as 1 and each turn stores the next number, so 1, 2 and 3 give a box;
  // the 4 stored by the third turn refuses from then on, and a refusal writes nothing.
  const int n = Profile::GetInt("Settings", counter, 1);
  if (n < 1 || n > 3) return false;
  Profile::WriteInt("Settings", counter, n + 1);
  return true;
}

}  // namespace

CTrackwrightApp::CTrackwrightApp() = default;
CTrackwrightApp::~CTrackwrightApp() { m_mainWindow.release(); }  // the window goes with the QApplication

void CTrackwrightApp::EnumerateDriveLetters() {
  // The old results are wiped first, so a repeated call does not add to the earlier count.
  m_cdLetters.fill(0);
  m_cdDriveCount = 0;
  m_firstCdDrive = -1;
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    if (d.letter < 'C' || d.letter > 'Z') continue;
    // The index counts from 'A', so 'D' gives 3. m_firstCdDrive is the first drive listed, which
    // need not have the lowest letter.
    const int index = d.letter - 'A';
    m_cdLetters[index] = 1;
    if (++m_cdDriveCount == 1) m_firstCdDrive = index;
  }
}

bool CTrackwrightApp::IsCdLetter(int letterIndex) const {
  return letterIndex >= 0 && letterIndex < kLetterCount && m_cdLetters[letterIndex] != 0;
}

bool CTrackwrightApp::ProbeWmaCodec() {
  // The codec object lives just for this question; the stored answer is what GetWmaBitrate and
  // GetWmaSettings test before they touch the application's codec.
  CWmaCodec probe;
  m_wmaAvailable = probe.IsAvailable();
  return m_wmaAvailable;
}

bool CTrackwrightApp::GetWmaBitrate(bool& vbr, unsigned& bitrate) {
  // On false the two outputs keep the caller's values, so the result has to be tested before they
  // are used.
  if (!m_wmaAvailable) return false;
  const WmaEncoderSettings* settings = GetApplicationWmaCodec().GetSettings();
  if (!settings) return false;
  vbr = settings->vbr != 0;
  bitrate = static_cast<unsigned>(settings->bitrate);
  return true;
}

bool CTrackwrightApp::GetWmaSettings(WmaEncoderSettings& settings) {
  if (!m_wmaAvailable) return false;
  const WmaEncoderSettings* record = GetApplicationWmaCodec().GetSettings();
  if (!record) return false;
  settings = *record;
  return true;
}

void CTrackwrightApp::SetConversionMode(int mode) {
  // Choosing the current mode again must stop here, or it would throw away the list and the album
  // tags.
  if (mode < 0 || mode >= ModeCount || IsBusy() || mode == theSettings.GetMode()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The mode is stored before the other steps because they depend on it: ReadCdState below, for
  // example, asks the settings whether the new mode reads from CD.
  theSettings.SetMode(mode);
  theSettings.UpdateAlbumTags([](CAlbumTagDefaults& album) { album.Clear(); });
  UpdateFrameTitle();
  CTrackwrightMainFrame* frame = GetMainFrame();
  ClearTrackList();
  if (frame && frame->GetView() && frame->GetView()->GetTrackListPanel())
    frame->GetView()->GetTrackListPanel()->ResetLastUpdatedRow();
  if (frame) frame->RebuildMainMenu(false);
  ReadCdState();
  if (frame) frame->OnModeChanged();
  UpdateTrackInfoWindow(0);
  QApplication::restoreOverrideCursor();
}

void CTrackwrightApp::ReadCdState() {
  // In the CD modes theCdState is set by the view when it reads the disc into the list.
  if (theSettings.IsSourceCd()) return;
  CTrackwrightMainFrame* frame = GetMainFrame();
  // An open door settles the answer without asking the drive. With no drive at all theCdState
  // stays as it was, and the pane is updated all the same.
  if (frame && frame->GetView() && frame->GetView()->IsCdDoorOpen()) {
    theCdState = CdStateNoDisc;
  } else if (CCdDrive* drive = GetCdDrive(); drive->GetDriveCount() > 0) {
    CTrackwrightStatusBar* bar = frame ? frame->GetStatusBar() : nullptr;
    if (bar) bar->SetMessageById(kStrReadingCd);
    drive->Reinit();
    if (!drive->m_discPresent) theCdState = CdStateNoDisc;
    else theCdState = drive->GetTrackCount() > 0 ? CdStateAudio : CdStateNotAudio;
    if (bar) bar->SetMessageText(QString());
  }
  if (frame) frame->UpdateCdStatePane(false);
}

void CTrackwrightApp::RunFirstStartInitialisation() {
  if (Profile::GetInt("Settings", "FirstStartUp", 1) == 0) return;
  // Appended without creating the file: only an installation that left one wants the date.
  if (FILE* f = std::fopen("uninstall.url", "r+b")) {
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Two digits each for year, month and day make 17 characters with the prefix. strftime returns
    // that count without the terminating null, so no null gets into the file.
    const size_t n = std::strftime(text, sizeof text, "&first_run=%y%m%d", &local);
    if (std::fseek(f, 0, SEEK_END) == 0) std::fwrite(text, 1, n, f);
    std::fclose(f);
  }
  WriteFactoryTemplates();
  Profile::WriteInt("Settings", "Maximized", 0);
  // Cleared as the last step, so a first start that breaks off earlier does this work again next
  // time.
  Profile::WriteInt("Settings", "FirstStartUp", 0);
}

void CTrackwrightApp::WriteFactoryTemplates() {
  // Each format gets two sections, such as Templates\MP3_Compilation and Templates\MP3_Album.
  for (const char* format : {"WAV", "MP3", "OGG", "WMA"}) {
    WriteTemplateSection(std::string("Templates\\") + format + "_Compilation", kCompilationTemplates);
    WriteTemplateSection(std::string("Templates\\") + format + "_Album", kAlbumTemplates);
  }
  WriteTemplateSection("Templates\\PL_Compilation", kPlaylistCompilationTemplates);
  WriteTemplateSection("Templates\\PL", kPlaylistTemplates);
}

bool CTrackwrightApp::ApplyNoDriveFallback(int driveCount) {
  if (driveCount > 0) return false;
  // The warning does not depend on the mode, but the mode changes only when it reads from CD. The
  // result tells InitInstance to leave out its own reading of the disc.
  if (TakeWarningTurn("NoRipModesAlert"))
    MsgBox::Show(CLngString(kStrNoCdDeviceFound).GetText(), "Trackwright", MsgBox::IconWarning);
  if (!theSettings.IsSourceCd()) return false;
  theSettings.SetMode(ModeWavToMp3);
  if (IMainWindowServices* frame = GetMainWindowServices()) frame->RefreshAll();
  return true;
}

bool CTrackwrightApp::ApplyNoWmaFallback(bool wmaAvailable) {
  if (wmaAvailable) return false;
  // The turn is taken before the box opens, so it is used up whichever answer the user gives.
  if (TakeWarningTurn("NoWMAModesAlert") &&
      MsgBox::Show("No WMA codecs found!\nWMA modes will not be available!\r\nOpen help file?",
                   "Trackwright", MsgBox::IconWarning | MsgBox::YesNo) == MsgBox::Yes)
    OpenHelpTopic("xx_no_wma_codecs_found.htm");
  if (!theSettings.IsSourceWma() && !theSettings.IsTargetWma()) return false;
  theSettings.SetMode(ModeWavToMp3);
  if (IMainWindowServices* frame = GetMainWindowServices()) frame->RefreshAll();
  return true;
}

bool CTrackwrightApp::InitInstance() {
  SetApplicationServices(this);
  InstallFreedbDialogs();
  theAboutDialogService.SetApplication(this);
  SetAboutDialogService(&theAboutDialogService);
  RepairLeftoverAutoPlayOverride();
  SuppressAutoPlay(false);
  DisableAutoRun();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RunFirstStartInitialisation();
  theVersionInfo.Load(GetProgramFilePath().c_str(), true);
  // The language is set before the window exists, so its menus and captions are built in that
  // language.
  CLngText::SetLanguage(Profile::GetString("Settings", "Language", ""));
  InstallQtTranslations();
  theSettings.Load();
  theCddbOptions.Load();
  EnumerateDriveLetters();
  // The WMA page, built with the window, offers the codec's formats only when it knows of them.
  ProbeWmaCodec();

  m_mainWindow = std::make_unique<CTrackwrightMainFrame>(*this);
  if (!m_mainWindow->Create()) {
    // The window is dropped and the wait cursor taken back before the box opens, so GetMainWindow
    // answers null while the box is up.
    m_mainWindow.reset();
    QApplication::restoreOverrideCursor();
    MsgBox::Show(kCreateFailed, "Trackwright", MsgBox::IconError);
    return false;
  }
  // The window's first mode change loaded the list of a file mode already.
  const int createdMode = theSettings.GetMode();
  m_mainWindow->RebuildMainMenu(true);
  UpdateFrameTitle();
  if (Profile::GetInt("Settings", "Maximized", 0) != 0)
    m_mainWindow->showMaximized();
  else
    m_mainWindow->show();

  GetCdDrive()->Init();
  m_mainWindow->RebuildMainMenu(false);
  LoadWinampPlugins(m_mainWindow.get());
  m_webSite = GetMakerWebSite().ToStdString();
  m_supportEmail = Profile::GetString("Settings", "SupportEmail", "support@quillware.example");
  m_updateCheck = GetUpdatePageUrl().ToStdString();

  // The wait cursor ends here because both fallbacks may open a box that needs an answer.
  QApplication::restoreOverrideCursor();
  if (!ApplyNoDriveFallback(GetCdDrive()->GetDriveCount())) {
    // A CD mode needs the whole track list from the disc; a file mode needs just the disc's state
    // for the status bar.
    if (theSettings.IsSourceCd()) {
      if (CTrackwrightView* view = m_mainWindow->GetView()) view->OnRefreshCd();
    } else {
      ReadCdState();
    }
  }
  // Runs after the drive fallback: in ModeCdToWma without a drive the mode is ModeWavToMp3 by now,
  // so a missing codec can still bring its warning but changes no mode.
  ApplyNoWmaFallback(m_wmaAvailable);
  // A fallback from a CD mode to ModeWavToMp3 leaves a file mode whose folder was not loaded when
  // the window was created, so it is loaded now.
  if (!theSettings.IsSourceCd() && theSettings.GetMode() != createdMode) ReloadInputFolder();
  return true;
}

int CTrackwrightApp::ExitInstance(int exitCode) {
  // Nothing a worker uses is torn down before every worker has stopped.
  StopWorkForExit();
  m_workersLeft = !WorkerThreads::StopAll(std::chrono::seconds(kStopWaitSeconds));
  // The window goes before the drive is shut down, because the view's destructor still stops
  // playback on the drive and saves the state of the track list.
  m_mainWindow.reset();
  if (!m_workersLeft) {
    ClearTrackList();
    GetCdDrive()->Shutdown();
  }
  SuppressAutoPlay(true);
  RestoreAutoRun();
  if (!m_workersLeft) UnloadWinampPlugins();
  // The settings are saved even when a worker was left running, since the process then ends
  // without its static destructors.
  theSettings.Save();
  Profile::Flush();
  SetApplicationServices(nullptr);
  SetAboutDialogService(nullptr);
  theAboutDialogService.SetApplication(nullptr);
  return exitCode;
}

bool CTrackwrightApp::SubmitDiscInfo() {
  CAlbumInfo album;
  if (!BuildDiscInfo(album)) return false;
  // The album is passed by pointer so that the window's corrections come back in it. Any result
  // but 1 leaves the list as it was.
  if (m_lookupManager.SubmitAlbum(&album) != 1) return false;
  // The texts as submitted, corrections in the window included, become the list's.
  ApplyDiscRecord(album);
  return true;
}

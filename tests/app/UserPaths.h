// What the tests that go where users go share: a main window over a short virtual disc with
// every outside effect caught (message boxes, the desktop's "open", help, restarts, the mixer,
// the freedb server on a closed loopback port), clicks on the menu bar and its popups as a
// user's, and a watcher that answers every modal dialog a command opens.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "albummanager/FreedbEditorDlg.h"
#include "app/MainFrame.h"
#include "app/TrackwrightApp.h"
#include "app/View.h"
#include "app/player/Player.h"
#include "app/dialogs/AboutDlg.h"
#include "audio/Mp3Encoder.h"
#include "audio/WmaCodec.h"
#include "cdrom/CdAudioPlayer.h"
#include "cdrom/CdDrive.h"
#include "controls/OdMenu.h"
#include "core/AppSettings.h"
#include "core/FileVersionInfo.h"
#include "core/Lng.h"
#include "core/SystemUtils.h"
#include "core/TrackList.h"
#include "tests/support/CdImage.h"
#include "tests/support/FreedbNetTest.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestSupport.h"

namespace userpaths {

// Records what would have gone to the desktop or the help viewer.
class Outside : public IUrlOpener, public IHelpViewer {
public:
  bool OpenUrl(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  bool ShowHelpUrl(const std::string& url) override {
    help.push_back(url);
    return true;
  }
  std::vector<std::string> urls, help;
};

// Commands chosen from a menu run from the event loop: waits until a call posted after the click
// has run, and no dialog or popup is open any more.
inline bool WaitForPostedWork(int timeoutMs = 120000) {
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [done] { *done = true; }, Qt::QueuedConnection);
  return guitest::WaitUntil(
      [done] { return *done && !QApplication::activeModalWidget() && !QApplication::activePopupWidget(); },
      timeoutMs);
}

// Answers every modal dialog that shows up while it lives (Cancel, as Escape does).
class DialogAnswerer {
public:
  DialogAnswerer() {
    QObject::connect(&m_timer, &QTimer::timeout, [] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    });
    m_timer.start(20);
  }

private:
  QTimer m_timer;
};

// The main window in a mode, over a disc of three short tracks, with nothing reaching outside.
class MainWindowFixture : public guitest::WithApp {
protected:
  MainWindowFixture() {
    theVersionInfo.Load(std::string(TW_PROGRAM_DIR) + "/trackwright", true);
    SetMp3EncoderLibraryFolder(TW_PROGRAM_DIR);
    // Any lookup fails at once on a closed port.
    testsupport::WriteFile(m_env.CdPlayerIni(), "[CDDB]\r\nRemoteServer=127.0.0.1\r\nRemotePort=9\r\n");
    setenv("TRACKWRIGHT_VIRTUAL_CD", m_image.CuePath().c_str(), 1);
    GetCdDrive()->Init();
    SetCdAudioOutputFactory([] { return std::make_unique<CNullAudioOutput>(); });
    m_previousOpener = SetUrlOpener(&outside);
    m_previousHelp = SetHelpViewer(&outside);
    m_previousAbout = SetAboutDialogService(&theAboutDialogService);
    m_previousStarter = SetProgramStarter([this](const std::string& path) {
      restarts.push_back(path);
      return false;
    });
    InstallFreedbDialogs();
    SetWmaRuntimeFolder(TW_PROGRAM_DIR);
    theApp.ProbeWmaCodec();
    theSettings.SetOutputDir(CStr(m_output.Folder().c_str()));
    theSettings.SetInputDir(CStr(m_input.Folder().c_str()));
    WriteSilentWav(m_input.File("Quiet.wav"));
  }

  // A second of silence, 44.1 kHz 16-bit stereo.
  static void WriteSilentWav(const std::string& path) {
    const uint32_t data = 44100 * 4;
    std::string wav = "RIFF";
    auto u32 = [&wav](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&wav](uint16_t v) { wav += char(v & 0xFF), wav += char(v >> 8); };
    u32(36 + data);
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    wav += "data";
    u32(data);
    wav.append(data, '\0');
    testsupport::WriteFile(path, wav);
  }
  ~MainWindowFixture() {
    frame.reset();
    ClearTrackList();
    GetCdDrive()->Shutdown();
    unsetenv("TRACKWRIGHT_VIRTUAL_CD");
    SetCdAudioOutputFactory(nullptr);
    SetUrlOpener(m_previousOpener);
    SetHelpViewer(m_previousHelp);
    SetAboutDialogService(m_previousAbout);
    SetProgramStarter(m_previousStarter);
    SetFreedbDialogs(nullptr);
  }

  CTrackwrightMainFrame& Open(int mode) {
    frame.reset();
    theSettings.SetMode(mode);
    frame = std::make_unique<CTrackwrightMainFrame>(theApp);
    EXPECT_TRUE(frame->Create());
    // The mixer is a program of the desktop: none starts here.
    frame->GetVolumeControlLauncher().SetCommandLine("");
    frame->GetView()->GetPlayer()->SetOpenHook([this](const QString& path) {
      outside.urls.push_back(path.toStdString());
      return true;
    });
    frame->RebuildMainMenu(true);
    frame->RebuildMainMenu(false);
    guitest::ShowActive(*frame);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    return *frame;
  }

  QMenuBar* Bar() const { return frame->menuBar(); }

  // Clicks the title of a menu of the bar and waits until its popup is open.
  QMenu* OpenTopMenu(int index) {
    QAction* top = Bar()->actions().value(index);
    if (!top || !top->menu()) return nullptr;
    QTest::mouseClick(Bar(), Qt::LeftButton, {}, Bar()->actionGeometry(top).center());
    QMenu* popup = top->menu();
    return guitest::WaitUntil([popup] { return popup->isVisible(); }) ? popup : nullptr;
  }

  // Closes the open popups as Escape does.
  static void CloseMenus() {
    guitest::WaitUntil([] {
      QWidget* popup = QApplication::activePopupWidget();
      if (popup) QTest::keyClick(popup, Qt::Key_Escape);
      return QApplication::activePopupWidget() == nullptr;
    });
  }

  // Clicks an item of an open popup: a sub-menu opens (its popup is answered), an item runs.
  static QMenu* ClickItem(QMenu* popup, QAction* item) {
    // The item may be gone once clicked; the menu must not be: it is still delivering the click
    // when the click returns, and Qt works on in it after the command.
    QPointer<QMenu> sub = item->menu();
    QPointer<QMenu> clicked = popup;
    const QString text = item->text();
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
    EXPECT_TRUE(clicked) << "the menu of \"" << text.toStdString() << "\" was destroyed by its own click";
    if (sub) return guitest::WaitUntil([sub] { return sub && sub->isVisible(); }) ? sub.data() : nullptr;
    return nullptr;
  }

  // Opens the menus along the path (positions from the bar down) and clicks the last item when
  // it is enabled; false, with the menus closed, when it is not (or the path is gone).
  bool ChooseFromMenu(const std::vector<int>& path) {
    if (path.empty()) return false;
    QMenu* menu = OpenTopMenu(path.front());
    for (size_t i = 1; menu && i < path.size(); ++i) {
      QAction* item = menu->actions().value(path[i]);
      if (!item || item->isSeparator() || !item->isEnabled()) break;
      if (i + 1 == path.size()) {
        if (item->menu()) break;
        ClickItem(menu, item);
        return true;
      }
      menu = ClickItem(menu, item);
    }
    CloseMenus();
    return false;
  }

  // The path of the item of a command in the bar's menus, or an empty path.
  std::vector<int> PathOf(unsigned command) const {
    std::vector<int> path;
    std::function<bool(QMenu*)> find = [&](QMenu* menu) {
      const QList<QAction*> items = menu->actions();
      for (int i = 0; i < items.size(); ++i) {
        path.push_back(i);
        if (items[i]->menu() ? find(items[i]->menu()) : CCommandTable::CommandOf(items[i]) == command)
          return true;
        path.pop_back();
      }
      return false;
    };
    const QList<QAction*> tops = Bar()->actions();
    for (int i = 0; i < tops.size(); ++i) {
      path = {i};
      if (tops[i]->menu() && find(tops[i]->menu())) return path;
    }
    return {};
  }

  // Every item of the bar's menus (not the sub-menus themselves), as paths.
  std::vector<std::vector<int>> AllItems() const {
    std::vector<std::vector<int>> paths;
    std::vector<int> path;
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
      const QList<QAction*> items = menu->actions();
      for (int i = 0; i < items.size(); ++i) {
        if (items[i]->isSeparator()) continue;
        path.push_back(i);
        if (items[i]->menu()) walk(items[i]->menu());
        else paths.push_back(path);
        path.pop_back();
      }
    };
    const QList<QAction*> tops = Bar()->actions();
    for (int i = 0; i < tops.size(); ++i) {
      if (!tops[i]->menu()) continue;
      path = {i};
      walk(tops[i]->menu());
    }
    return paths;
  }

  unsigned CommandAt(const std::vector<int>& path) const {
    QMenu* menu = Bar()->actions().value(path.front())->menu();
    for (size_t i = 1; menu && i < path.size(); ++i) {
      QAction* item = menu->actions().value(path[i]);
      if (!item) return 0;
      if (i + 1 == path.size()) return CCommandTable::CommandOf(item);
      menu = item->menu();
    }
    return 0;
  }

  QStringList TopMenus() const {
    QStringList names;
    for (QAction* a : Bar()->actions()) names << a->text();
    return names;
  }

  testsupport::ScopedProfile m_profile;
  testsupport::FreedbEnvironment m_env;
  testsupport::TempDir m_output, m_input;
  testsupport::CdImage m_image{testsupport::CdImage::AudioTracks({300, 300, 300})};
  testsupport::ScriptedMessageBox boxes;
  Outside outside;
  std::vector<std::string> restarts;
  std::unique_ptr<CTrackwrightMainFrame> frame;

private:
  IUrlOpener* m_previousOpener = nullptr;
  IHelpViewer* m_previousHelp = nullptr;
  IAboutDialogService* m_previousAbout = nullptr;
  ProgramStarter m_previousStarter;
};

}  // namespace userpaths

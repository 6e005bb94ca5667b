// Loading a folder of 10,000 small WAV files into the Track List: the folder scan, the header
// probe of every file, the items with their output names and the rows of the list window.
// Target: under 1 second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tracklist/TrackListCtrl.h"
#include "app/tracklist/TrackListPanel.h"
#include "core/AppServices.h"
#include "core/AppSettings.h"
#include "core/TrackList.h"
#include "core/TrackListLoader.h"
#include "core/WavHeader.h"
#include "platform/Profile.h"

namespace {

constexpr int kFiles = 10000;

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "tracklistload_bench";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A folder of one-second files, made once for the process.
struct Folder {
  Folder() {
    root = std::filesystem::temp_directory_path() / ("tw-bench-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    Profile::SetFile((root / "Trackwright.ini").string());
    const uint32_t bytes = 44100 * 4;
    const std::vector<uint8_t> silence(bytes, 0);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%05d.wav", i);
      std::FILE* f = std::fopen((root.string() + name).c_str(), "wb");
      WriteWavHeader(f, bytes, false, 44100);
      std::fwrite(silence.data(), 1, silence.size(), f);
      std::fclose(f);
    }
  }
  ~Folder() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

// The main window's part in a load: the refresh fills the Track List panel.
class PanelWindow : public IMainWindowServices, public ITrackListViewServices {
public:
  explicit PanelWindow(CTrackListPanel& panel) : m_panel(panel) {}
  void RefreshAll() override { m_panel.LoadFromSettings(); }
  void RedrawInfoBar() override {}
  int GetSelectedTrackIndex() override { return 0; }
  void CloseMainWindow() override {}
  void ResortTrackList() override { m_panel.GetList()->Resort(); }
  void SelectInputFolderQuietly(const std::string&) override {}
  void ShowArtistColumn(bool show) override { m_panel.GetList()->ShowColumn(CTrackListCtrl::KeyArtist, show); }
  void SetAlbumArtistLocked(bool, bool) override {}
  void ReloadFileNamePage() override {}
  int GetCurrentTab() override { return 0; }
  void RefreshCurrentTab() override { m_panel.LoadFromSettings(); }

private:
  CTrackListPanel& m_panel;
};

void BM_LoadFolderOf10000WavFiles(benchmark::State& state) {
  App();
  static Folder folder;
  theSettings.SetMode(ModeWavToMp3);
  theSettings.SetInputDir(CStr(folder.root.c_str()));
  CTrackListPanel panel;
  panel.resize(900, 500);
  panel.show();
  PanelWindow window(panel);
  SetMainWindowServices(&window);
  SetTrackListViewServices(&window);
  for (auto _ : state) {
    ReloadInputFolder();
    QApplication::processEvents();
    if (panel.GetList()->GetItemCount() != kFiles) state.SkipWithError("not every file was loaded");
  }
  SetTrackListViewServices(nullptr);
  SetMainWindowServices(nullptr);
  ClearTrackList();
}
BENCHMARK(BM_LoadFolderOf10000WavFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

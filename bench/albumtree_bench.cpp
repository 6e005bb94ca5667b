// The album tree with 100,000 albums of a generated local database (Windows layout): loading
// the database into the tree as the FreeDB Editor's loader does (enumeration on a worker
// thread, albums handed to the window's thread, grouped and shown), and the grouping alone of
// albums already read.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "albummanager/AlbumsTreeCtrl.h"
#include "freedb/FreedbServices.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAlbums = 100000;

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "albumtree_bench";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Entries as the program writes them, over the eleven categories and 5,000 artists; the files
// are written directly, a whole file at a time.
const std::string& Database() {
  static const std::string folder = [] {
    const fs::path root = fs::temp_directory_path() / ("tw-albumtree-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    Profile::SetFile((root / "Trackwright.ini").string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("tw-albumtree-bench-" + std::to_string(getpid())), ec);
    });
    const std::string db = (root / "db").string() + "/";
    Profile::WriteString("FreeDB", "LocalDBPath", db);
    Profile::WriteInt("FreeDB", "LocalDBMode", 1);
    CLocalDatabase writer;
    std::mt19937 random(4711);
    std::map<std::string, std::string> files;
    for (int i = 0; i < kAlbums; ++i) {
      CAlbumInfo album;
      int frame = 150;
      const int tracks = 8 + static_cast<int>(random() % 8);
      for (int t = 0; t < tracks; ++t) {
        CAlbumTrack& track = album.GetTrack(t);
        track.SetStartFrame(frame);
        track.SetTitle("Track " + std::to_string(t + 1));
        frame += 75 * (120 + static_cast<int>(random() % 300));
      }
      album.SetDiscLength(frame / 75 + 2);
      char id[16];
      std::snprintf(id, sizeof id, "%08x", (album.ComputeDiscIdValue() & 0xFF0000FFu) | (static_cast<uint32_t>(i) << 8));
      album.SetDiscId(id);
      album.SetArtist("Artist " + std::to_string(random() % 5000));
      album.SetTitle("Album " + std::to_string(i));
      std::string category = theCategoryNames[i % kCategoryCount];
      for (char& c : category) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      album.SetCategory(category);
      std::string xmcd;
      writer.WriteXmcd(xmcd, album);
      std::string& file = files[db + category + "/" + std::string(id, 2) + "to" + std::string(id, 2)];
      file += "#FILENAME=" + std::string(id) + "\r\n";
      for (char c : xmcd) {
        if (c == '\n') file += '\r';
        file += c;
      }
    }
    for (const auto& [path, content] : files) {
      fs::create_directories(fs::path(path).parent_path());
      FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(content.data(), 1, content.size(), f);
      std::fclose(f);
    }
    return db;
  }();
  return folder;
}

// Runs the producer on a worker thread and the window's event loop until every album shows.
template <typename Producer>
void Fill(benchmark::State& state, CAlbumsTreeCtrl& tree, Producer produce) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    produce(tree);
    done = true;
  });
  while (!done.load() || tree.GetCount() < kAlbums) QApplication::processEvents();
  worker.join();
  QApplication::processEvents();
  tree.grab();  // lays the fully expanded tree out and paints the first page
  if (tree.GetMatchedCount() != kAlbums) state.SkipWithError("albums missing");
}

void BM_LoadLocalDatabaseIntoTree(benchmark::State& state) {
  App();
  Database();
  for (auto _ : state) {
    CAlbumsTreeCtrl tree;
    tree.resize(400, 700);
    tree.show();
    Fill(state, tree, [](CAlbumsTreeCtrl& sink) {
      CLocalDatabase source;
      source.EnumerateAlbums(sink);
    });
    state.PauseTiming();
    tree.RemoveAllAlbums();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAlbums);
}
BENCHMARK(BM_LoadLocalDatabaseIntoTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_GroupAlbumsInTree(benchmark::State& state) {
  App();
  Database();
  static CAlbumList* albums = [] {
    auto* list = new CAlbumList;
    CLocalDatabase source;
    source.EnumerateAlbums(*list);
    return list;
  }();
  for (auto _ : state) {
    CAlbumsTreeCtrl tree;
    tree.resize(400, 700);
    tree.show();
    Fill(state, tree, [](CAlbumsTreeCtrl& sink) {
      for (int i = 0; i < albums->GetCount(); ++i) sink.AddAlbum(albums->GetAt(i));
    });
  }
  state.SetItemsProcessed(state.iterations() * kAlbums);
}
BENCHMARK(BM_GroupAlbumsInTree)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

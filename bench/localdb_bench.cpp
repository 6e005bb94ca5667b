// The local album database with 100,000 entries, in both layouts: looking up one disc id, and
// listing every entry.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "freedb/AlbumList.h"
#include "freedb/FreedbServices.h"
#include "freedb/LocalDatabase.h"
#include "platform/Profile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 100000;

struct Database {
  std::string folder;
  std::string knownId;
  std::string knownCategory;
};

// The folder and settings file are set up on the first call only. The exit handler works the path
// out again because it captures nothing and runs after root itself is destroyed: it is registered
// while root is still being initialised. The error_code overload keeps a failed removal from
// throwing during exit.
fs::path Root() {
  static const fs::path root = [] {
    const fs::path p = fs::temp_directory_path() / ("tw-localdb-bench-" + std::to_string(getpid()));
    fs::create_directories(p);
    Profile::SetFile((p / "Trackwright.ini").string());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("tw-localdb-bench-" + std::to_string(getpid())), ec);
    });
    return p;
  }();
  return root;
}

// These settings are shared by the whole process, so the last call decides which layout is in
// force.
void UseDatabase(const Database& db, int mode) {
  Profile::WriteString("FreeDB", "LocalDBPath", db.folder);
  Profile::WriteInt("FreeDB", "LocalDBMode", mode);
}

// Entries as the program writes them, spread over the eleven categories; files are written
// directly, a whole file at a time, so that building the database takes seconds.
const Database& Build(int mode) {
  // Map references stay valid as other modes are added, so callers may keep the returned one. The
  // lock is held for the whole build.
  static std::map<int, Database> built;
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto it = built.find(mode); it != built.end()) return it->second;

  Database db;
  // The trailing slash matters: the paths below are formed by plain concatenation.
  db.folder = (Root() / (mode ? "windows" : "standard")).string() + "/";
  UseDatabase(db, mode);
  CLocalDatabase writer;
  // Seeded anew on each call, so both layouts are built from the same track counts and lengths.
  std::mt19937 random(12345);
  std::map<std::string, std::string> files;  // path -> content
  for (int i = 0; i < kEntries; ++i) {
    const int tracks = 8 + static_cast<int>(random() % 8);
    CAlbumInfo album;
    int frame = 150;
    for (int t = 0; t < tracks; ++t) {
      CAlbumTrack& track = album.GetTrack(t);
      track.SetStartFrame(frame);
      track.SetTitle("Track title number " + std::to_string(t + 1) + " of album " + std::to_string(i));
      // At 75 frames a second, each track lasts 120 to 419 seconds. Eight tracks of 200 seconds
      // would end at frame 150 + 8 * 15000 = 120150, giving a disc length of 1602 + 2 = 1604
      // seconds.
      frame += 75 * (120 + static_cast<int>(random() % 300));
    }
    album.SetDiscLength(frame / 75 + 2);
    // Unique ids: the computed ones collide now and then, so the entry number is mixed in.
    char id[16];
    std::snprintf(id, sizeof id, "%08x", (album.ComputeDiscIdValue() & 0xFF0000FFu) | (static_cast<uint32_t>(i) << 8));
    album.SetDiscId(id);
    album.SetArtist("Artist " + std::to_string(i % 5000));
    album.SetTitle("Album " + std::to_string(i));
    album.SetYear(std::to_string(1960 + i % 60));
    std::string category = theCategoryNames[i % kCategoryCount];
    for (char& c : category) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    album.SetCategory(category);
    std::string xmcd;
    writer.WriteXmcd(xmcd, album);
    std::string text;
    for (char c : xmcd) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string folder = db.folder + category + "/";
    if (mode) {
      const std::string name = std::string(id, 2) + "to" + std::string(id, 2);
      // Entries sharing a category and the first two id digits are appended to one file, each
      // behind its own id line: a30b0c12 goes into a3toa3. The other layout names one file after
      // each whole id.
      files[folder + name] += "#FILENAME=" + std::string(id) + "\r\n" + text;
    } else {
      files[folder + id] = text;
    }
    // Entry 50000 becomes the lookup target.
    if (i == kEntries / 2) {
      db.knownId = id;
      db.knownCategory = category;
    }
  }
  for (const auto& [path, content] : files) {
    fs::create_directories(fs::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  return built.emplace(mode, db).first->second;
}

void BM_QueryDiscId(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const Database& db = Build(mode);
  // Needed even after Build, which leaves the settings alone when the database already exists, so
  // the other mode could still be selected.
  UseDatabase(db, mode);
  CLocalDatabase source;
  CAlbumInfo probe;
  probe.SetDiscId(db.knownId);
  for (auto _ : state) {
    CAlbumList results;
    // Checking the count and category keeps a failed or wrong lookup from being reported as a
    // timing.
    if (!source.Query(probe, results) || results.GetCount() != 1 ||
        results.GetAt(0).GetCategory() != db.knownCategory)
      state.SkipWithError("disc not found");
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(mode ? "Windows layout" : "Standard layout");
}
BENCHMARK(BM_QueryDiscId)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EnumerateAll(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const Database& db = Build(mode);
  UseDatabase(db, mode);
  CLocalDatabase source;
  for (auto _ : state) {
    // Created and destroyed inside the loop, so freeing the albums is part of the measured time.
    CAlbumList all;
    if (!source.EnumerateAlbums(all) || all.GetCount() != kEntries)
      state.SkipWithError("enumeration incomplete");
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.SetLabel(mode ? "Windows layout" : "Standard layout");
}
BENCHMARK(BM_EnumerateAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

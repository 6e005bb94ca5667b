// Shared pieces of the album manager's window tests: the application object, generated albums
// and the screenshots.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <string>
#include <vector>

#include "freedb/AlbumInfo.h"

namespace albumtest {

// Kept to the end of the process (synthesized input events refer to it at exit).
inline QApplication& App() {
  static int argc = 1;
  static char arg0[] = "albummanager_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// A base that makes the application object before any widget member.
struct WithApp {
  WithApp() { App(); }
};

// An album with tracks of the given lengths in frames (none: a query result without tracks).
inline CAlbumInfo MakeAlbum(const std::string& category, const std::string& artist,
                            const std::string& title, const std::string& discId,
                            const std::vector<uint32_t>& lengths = {}, int origin = kOriginServer) {
  CAlbumInfo album;
  album.SetCategory(category);
  album.SetArtist(artist);
  album.SetTitle(title);
  album.SetDiscId(discId);
  album.SetOrigin(origin);
  // The disc length is whole seconds: the first track starts where the last one then ends
  // exactly on the disc's end.
  uint64_t total = 150;
  for (uint32_t length : lengths) total += length;
  int32_t frame = static_cast<int32_t>(150 + (75 - total % 75) % 75);
  for (size_t i = 0; i < lengths.size(); ++i) {
    CAlbumTrack& track = album.GetTrack(static_cast<int>(i));
    track.SetStartFrame(frame);
    track.SetTitle("Track " + std::to_string(i + 1));
    frame += static_cast<int32_t>(lengths[i]);
  }
  if (!lengths.empty()) album.SetDiscLength(frame / kFramesPerSecond);
  return album;
}

// Writes the widget as a PNG into screenshots/ of the build folder.
inline void SaveScreenshot(QWidget& widget, const std::string& name) {
  const QString dir = QString(TW_PROGRAM_DIR) + "/../screenshots";
  QDir().mkpath(dir);
  widget.grab().save(dir + "/" + QString::fromStdString(name) + ".png");
}

// Runs the event loop until the condition holds or the time-out (generous: the machine may be
// loaded) passes.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (condition()) return true;
  }
  QApplication::processEvents();
  return condition();
}

}  // namespace albumtest

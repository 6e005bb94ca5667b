// Shared pieces of the album manager's window tests: the application object, generated albums
// and the screenshots.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <string>
#include <vector>

#include "freedb/AlbumInfo.h"
#include "tests/support/GuiTest.h"

namespace albumtest {

using guitest::App;
using guitest::SaveScreenshot;
using guitest::WithApp;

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

// Runs the event loop until the condition holds or the time-out (generous: the machine may be
// loaded) passes.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 30000) {
  return guitest::WaitUntil(condition, timeoutMs);
}

}  // namespace albumtest

/*
 * Drives the media watcher by hand against a virtual CD image, checking which arrival and removal
 * signals each poll emits, and checks that a device path that does not exist counts as having no
 * medium.
 */
#include "app/MediaWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDrive.h"
#include "tests/support/CdImage.h"

namespace {

TEST(MediaWatcherTest, ReportsInsertionAndRemovalOfTheVirtualDrive) {
  testsupport::CdImage image(testsupport::CdImage::AudioTracks({300, 300}));
  setenv("TRACKWRIGHT_VIRTUAL_CD", image.CuePath().c_str(), 1);
  char letter = 0;
  // The image is listed as a device only while the variable above is set; a letter still 0 means
  // it was not found.
  for (const auto& d : EnumerateCdDevices())
    if (d.path == image.CuePath()) letter = d.letter;
  ASSERT_NE(letter, 0);
  auto drive = VirtualCdDrive::ForImage(image.CuePath());

  CMediaWatcher watcher;
  std::vector<std::pair<char, bool>> events;
  QObject::connect(&watcher, &CMediaWatcher::MediaArrived, [&](char l) { events.emplace_back(l, true); });
  QObject::connect(&watcher, &CMediaWatcher::MediaRemoved, [&](char l) { events.emplace_back(l, false); });
  watcher.Start(60000);  // polled by hand below
  watcher.Poll();
  EXPECT_TRUE(events.empty());  // nothing changed

  // An open tray counts as removal, closing it as arrival, and taking the medium out with the tray
  // closed as removal again: three events from four polls.
  drive->SetTrayOpen(true);
  watcher.Poll();
  watcher.Poll();  // reported once
  drive->SetTrayOpen(false);
  watcher.Poll();
  drive->SetMediumPresent(false);
  watcher.Poll();
  EXPECT_EQ(events, (std::vector<std::pair<char, bool>>{{letter, false}, {letter, true}, {letter, false}}));
  drive->Reset();
  unsetenv("TRACKWRIGHT_VIRTUAL_CD");
}

TEST(MediaWatcherTest, AMissingRealDeviceIsUnknown) {
  CdDeviceDescriptor d;
  d.path = "/nonexistent/sr9";
  EXPECT_FALSE(CMediaWatcher::IsMediumPresent(d));
}

}  // namespace

// The worker tests of the CD modes: a virtual disc in the program's drive object and the Track
// List filled from its table of contents, as the main window's CD refresh fills it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "core/AppSettings.h"
#include "core/TrackList.h"
#include "tests/audio/WorkerTestSupport.h"
#include "tests/cdrom/CdTestSupport.h"
#include "tests/support/CdImage.h"

namespace workertest {

// Replaces the disc (the old one's drive object first) by one with audio tracks of the given
// lengths in sectors, selects its drive and fills the list in the mode.
inline void InsertDisc(std::unique_ptr<cdtest::VirtualDisc>& disc,
                       const std::vector<uint32_t>& sectors, int mode) {
  theSettings.SetMode(mode);
  ReleaseCdDrive();
  disc.reset();
  disc = std::make_unique<cdtest::VirtualDisc>(testsupport::CdImage::AudioTracks(sectors));
  CCdDrive* drive = GetCdDrive();
  ASSERT_NE(drive, nullptr);
  drive->Init();
  auto* native = dynamic_cast<CCdDriveNative*>(drive);
  ASSERT_NE(native, nullptr);
  const CdDeviceDescriptor d = cdtest::DescriptorOf(disc->image.CuePath());
  int index = -1;
  for (int i = 0; i < native->GetDriveCount(); ++i) {
    const CdDriveEnumEntry& e = native->DriveTable().entries[i];
    if (e.adapter == d.host && e.target == d.target && e.lun == d.lun) index = i;
  }
  ASSERT_GE(index, 0);
  drive->SelectDrive(index);
  ASSERT_TRUE(drive->ReinitAndCheckDisc());
  FillTrackListFromDisc(drive);
  ASSERT_EQ(GetTrackItemCount(), static_cast<int>(sectors.size()));
}

}  // namespace workertest

// The process's one CD drive object, of the kind the settings name. Kept apart from CdDrive.cpp
// so that the base class does not depend on its implementations.
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "cdrom/CdDrive.h"
#include "cdrom/CdDriveNative.h"
#include "cdrom/CdDriveWinAspi.h"
#include "platform/Profile.h"

namespace {

std::mutex g_driveMutex;
std::unique_ptr<CCdDrive> g_nativeDrive;
std::unique_ptr<CCdDrive> g_winAspiDrive;
std::function<std::unique_ptr<CCdDrive>()> g_winAspiFactory;

}  // namespace

void SetWinAspiCdDriveFactory(std::function<std::unique_ptr<CCdDrive>()> factory) {
  std::lock_guard lock(g_driveMutex);
  g_winAspiFactory = std::move(factory);
}

CCdDrive* GetCdDrive() {
  std::lock_guard lock(g_driveMutex);
  const bool wantNative = Profile::GetInt("Settings", "CDDrvInterface", 1) != 0;
  std::unique_ptr<CCdDrive>& wanted = wantNative ? g_nativeDrive : g_winAspiDrive;
  std::unique_ptr<CCdDrive>& other = wantNative ? g_winAspiDrive : g_nativeDrive;
  if (other) {
    // The other kind's layer is stopped before this kind starts its own.
    other->Shutdown();
    other.reset();
  }
  if (!wanted) {
    if (wantNative) {
      wanted.reset(new (std::nothrow) CCdDriveNative);
    } else if (g_winAspiFactory) {
      wanted = g_winAspiFactory();
    } else {
      wanted.reset(new (std::nothrow) CCdDriveWinAspi);
    }
  }
  return wanted.get();
}

void ReleaseCdDrive() {
  std::lock_guard lock(g_driveMutex);
  for (auto* d : {&g_nativeDrive, &g_winAspiDrive}) {
    if (*d) {
      (*d)->Shutdown();
      d->reset();
    }
  }
}

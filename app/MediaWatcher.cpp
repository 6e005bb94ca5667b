/*
 * Polls the CD drives on a timer and turns differences between two polls into arrival and removal
 * signals. Start records a baseline without signalling, and the timer then runs Poll, which
 * compares each drive with the state kept under its letter. Both rely on the same three-way test:
 * present, absent or unknown.
 */
#include "app/MediaWatcher.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDrive.h"

CMediaWatcher::CMediaWatcher(QObject* parent) : QObject(parent) {
  connect(&m_timer, &QTimer::timeout, this, &CMediaWatcher::Poll);
}

std::optional<bool> CMediaWatcher::IsMediumPresent(const CdDeviceDescriptor& device) {
  if (device.kind == CdDeviceDescriptor::Kind::Virtual) {
    const auto drive = VirtualCdDrive::ForImage(device.path);
    if (!drive) return std::nullopt;
    return drive->MediumPresent() && !drive->TrayOpen();
  }
  // O_NONBLOCK lets the open succeed on a drive that holds no disc, so an empty drive can answer
  // as absent instead of unknown.
  const int fd = ::open(device.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
  ::close(fd);
  if (status < 0 || status == CDS_NO_INFO) return std::nullopt;
  return status == CDS_DISC_OK;
}

void CMediaWatcher::Start(int periodMs) {
  m_state.clear();
  for (const CdDeviceDescriptor& d : EnumerateCdDevices())
    if (const auto present = IsMediumPresent(d)) m_state[d.letter] = *present;
  m_timer.start(periodMs);
}

void CMediaWatcher::Stop() { m_timer.stop(); }

void CMediaWatcher::Poll() {
  for (const CdDeviceDescriptor& d : EnumerateCdDevices()) {
    const auto present = IsMediumPresent(d);
    // An unknown answer leaves the stored state alone, so a drive that fails one poll and then
    // answers as before causes no signal.
    if (!present) continue;
    const auto it = m_state.find(d.letter);
    if (it == m_state.end()) {  // a drive seen for the first time is no change
      m_state[d.letter] = *present;
      continue;
    }
    if (it->second == *present) continue;
    it->second = *present;
    if (*present)
      emit MediaArrived(d.letter);
    else
      emit MediaRemoved(d.letter);
  }
}

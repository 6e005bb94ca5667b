#include "cdrom/CdPassThrough.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "cdrom/Aspi.h"
#include "cdrom/MmcCommands.h"

namespace {

constexpr unsigned kProbeTimeoutMs = 2000;
constexpr unsigned kCommandTimeoutMs = 5000;
constexpr size_t kInquiryLength = 100;

struct Entry {
  uint8_t adapter = 0;
  uint8_t target = 0;
  uint8_t lun = 0;
  uint8_t driveIndex = 0;
  bool present = false;
  CdDeviceDescriptor descriptor;
  std::shared_ptr<ScsiDevice> device;  // open device, or none
  // The whole INQUIRY reply, so that callers asking for more than the standard 36 bytes (the
  // vendor-specific part) get what the drive said.
  std::vector<uint8_t> inquiry;
};

struct Table {
  // Guards the entries against a concurrent re-probe: a media change seen on one thread probes
  // the drive again (present flag, address, INQUIRY reply, device) while others look drives up.
  std::mutex mutex;
  bool initialised = false;
  int adapterCount = 0;
  std::array<Entry, 26> entries;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Sends INQUIRY through a freshly opened device and keeps the reply; the device is closed again.
bool Probe(Entry& e) {
  int error = 0;
  std::unique_ptr<ScsiDevice> device = OpenScsiDevice(e.descriptor, &error);
  if (!device) return false;
  uint8_t reply[kInquiryLength] = {};
  const uint8_t cdb[6] = {mmc::kInquiry, 0, 0, 0, static_cast<uint8_t>(kInquiryLength), 0};
  const ScsiResult r = device->Execute(cdb, ScsiDirection::In, reply, sizeof reply, kProbeTimeoutMs);
  if (!r.Ok() || r.transferred < 36) return false;
  e.inquiry.assign(reply, reply + r.transferred);
  e.adapter = static_cast<uint8_t>(e.descriptor.host);
  e.target = static_cast<uint8_t>(e.descriptor.target);
  e.lun = static_cast<uint8_t>(e.descriptor.lun);
  e.present = true;
  return true;
}

// With t.mutex held. The entry itself stays where it is (the table is fixed), but what it holds
// may change as soon as the lock is released.
Entry* FindEntry(Table& t, uint8_t adapter, uint8_t target, uint8_t lun) {
  // Letters A and B are never drives.
  for (size_t i = 2; i < t.entries.size(); ++i) {
    Entry& e = t.entries[i];
    if (e.present && e.adapter == adapter && e.target == target && e.lun == lun) return &e;
  }
  return nullptr;
}

// With t.mutex held.
std::shared_ptr<ScsiDevice> DeviceOfLocked(Entry& e) {
  if (!e.device) {
    int error = 0;
    e.device = OpenScsiDevice(e.descriptor, &error);
  }
  return e.device;
}

std::shared_ptr<ScsiDevice> DeviceOf(Table& t, Entry& e) {
  std::lock_guard lock(t.mutex);
  return DeviceOfLocked(e);
}

// True when the drive answered again.
bool Reprobe(Table& t, Entry& e) {
  std::lock_guard lock(t.mutex);
  e.device.reset();
  e.present = false;
  return Probe(e);
}

void FillAdapterInquiry(AspiAdapterInquiry& q) {
  q.adapterScsiId = 7;
  std::memcpy(q.managerId, "QWASPI v0.000001", 16);
  std::memcpy(q.adapterId, "SCSI Adapter    ", 16);
  q.adapterId[13] = static_cast<char>('0' + q.header.adapter % 10);
  std::memset(q.adapterUnique, 0, sizeof q.adapterUnique);
  q.adapterUnique[3] = 8;
  const uint32_t maxTransfer = 65536;
  for (int i = 0; i < 4; ++i) q.adapterUnique[4 + i] = static_cast<uint8_t>(maxTransfer >> (8 * i));
}

enum class Outcome { Done, MediaChanged, InvalidHandle };

Outcome Execute(Table& t, Entry& e, AspiExecRequest& q) {
  const std::shared_ptr<ScsiDevice> device = DeviceOf(t, e);
  if (!device) {
    q.header.status = Aspi::StatusError;
    q.targetStatus = Aspi::StatusError;
    q.hostStatus = Aspi::HostError;
    return Outcome::InvalidHandle;
  }
  ScsiDirection dir = ScsiDirection::None;
  if (q.header.flags & Aspi::FlagDataIn) {
    dir = ScsiDirection::In;
  } else if (q.header.flags & Aspi::FlagDataOut) {
    dir = ScsiDirection::Out;
  } else if (q.bufferLength > 0) {
    // Direction left to the command: data moves only for commands that send parameters.
    dir = ScsiDirection::Out;
  }
  const size_t length = dir == ScsiDirection::None ? 0 : q.bufferLength;
  const uint8_t cdbLength = std::min<uint8_t>(q.cdbLength, 16);
  const ScsiResult r =
      device->Execute(std::span<const uint8_t>(q.cdb, cdbLength), dir, q.buffer, length,
                      kCommandTimeoutMs);
  q.residual = dir == ScsiDirection::In ? static_cast<uint32_t>(r.residual) : 0;
  if (r.Ok()) {
    q.header.status = Aspi::StatusComplete;
    q.targetStatus = 0;
    q.hostStatus = Aspi::HostOk;
    return Outcome::Done;
  }
  q.header.status = Aspi::StatusError;
  if (r.transportError == ScsiTransportError::None) {
    // The device answered with a status of its own (CHECK CONDITION, BUSY, ...): whatever is
    // in the buffer is not data.
    q.targetStatus = r.status;
    q.hostStatus = Aspi::HostOk;
    const size_t n = std::min<size_t>({q.senseLength, r.sense.length, sizeof q.senseArea});
    std::memcpy(q.senseArea, r.sense.bytes.data(), n);
    if (r.IsCheckCondition() && r.sense.key == SenseKey::UnitAttention) return Outcome::MediaChanged;
    return Outcome::Done;
  }
  q.targetStatus = Aspi::StatusError;
  q.hostStatus = r.transportError == ScsiTransportError::Timeout ? Aspi::HostTimeout : Aspi::HostError;
  if (r.transportError == ScsiTransportError::NotOpen ||
      (r.transportError == ScsiTransportError::System &&
       (r.systemError == EBADF || r.systemError == ENODEV || r.systemError == ENXIO))) {
    return Outcome::InvalidHandle;
  }
  return Outcome::Done;
}

}  // namespace

int SptiScanDrivesFrom(const std::vector<CdDeviceDescriptor>& devices) {
  Table& t = TheTable();
  if (t.initialised) return 0;
  {
    std::lock_guard lock(t.mutex);
    for (size_t i = 0; i < t.entries.size(); ++i) {
      t.entries[i] = Entry{};
      t.entries[i].driveIndex = static_cast<uint8_t>(i);
    }
  }
  int found = 0;
  for (const CdDeviceDescriptor& d : devices) {
    if (d.letter < 'C' || d.letter > 'Z') continue;
    Entry& e = t.entries[static_cast<size_t>(d.letter - 'A')];
    if (e.present) continue;
    e.descriptor = d;
    if (Probe(e)) ++found;
  }
  // Every port up to the highest one is an adapter, so that the layer's adapter loop reaches each
  // drive whatever port numbers the system gave them.
  int highest = -1;
  for (size_t i = 2; i < t.entries.size(); ++i) {
    if (t.entries[i].present) highest = std::max<int>(highest, t.entries[i].adapter);
  }
  t.adapterCount = highest + 1;
  t.initialised = true;
  return found;
}

int SptiScanDrives() {
  if (TheTable().initialised) return 0;
  return SptiScanDrivesFrom(EnumerateCdDevices());
}

void SptiShutdown() {
  Table& t = TheTable();
  if (!t.initialised) return;
  std::lock_guard lock(t.mutex);
  for (Entry& e : t.entries) e = Entry{};
  t.adapterCount = 0;
  t.initialised = false;
}

int SptiDriveCount() {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  int n = 0;
  for (size_t i = 2; i < t.entries.size(); ++i) n += t.entries[i].present ? 1 : 0;
  return n;
}

uint32_t SptiSupportInfo() {
  const int n = TheTable().adapterCount;
  if (n > 0) return 0x0100u + static_cast<uint32_t>(std::min(n, 255));
  return 0xE800u;
}

void SptiOpenAddress(uint8_t adapter, uint8_t target, uint8_t lun) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  if (Entry* e = FindEntry(t, adapter, target, lun)) DeviceOfLocked(*e);
}

uint32_t SptiSendCommand(void* request) {
  if (!request) return Aspi::StatusError;
  Table& t = TheTable();
  auto* header = static_cast<AspiRequestHeader*>(request);
  switch (header->command) {
    case Aspi::CmdAdapterInquiry: {
      auto* q = static_cast<AspiAdapterInquiry*>(request);
      q->adapterCount = static_cast<uint8_t>(std::min(t.adapterCount, 255));
      if (q->header.adapter >= t.adapterCount) {
        q->header.status = Aspi::StatusInvalidAdapter;
        return q->header.status;
      }
      FillAdapterInquiry(*q);
      q->header.status = Aspi::StatusComplete;
      return q->header.status;
    }
    case Aspi::CmdGetDeviceType: {
      auto* q = static_cast<AspiDeviceTypeRequest*>(request);
      bool found = false;
      {
        std::lock_guard lock(t.mutex);
        found = FindEntry(t, q->header.adapter, q->target, q->lun) != nullptr;
      }
      if (found) {
        q->header.status = Aspi::StatusComplete;
        q->deviceType = 5;
      } else {
        q->header.status = Aspi::StatusNoDevice;
        q->deviceType = 0x1F;
      }
      return q->header.status;
    }
    case Aspi::CmdExecScsi: {
      auto* q = static_cast<AspiExecRequest*>(request);
      Entry* e = nullptr;
      {
        std::lock_guard lock(t.mutex);
        e = FindEntry(t, q->header.adapter, q->target, q->lun);
        if (!e) {
          q->header.status = Aspi::StatusError;
          return q->header.status;
        }
        if (q->cdbLength > 0 && q->cdb[0] == mmc::kInquiry) {
          // Copied while locked: a re-probe replaces the reply.
          const size_t n = std::min<size_t>(e->inquiry.size(), q->bufferLength);
          if (q->buffer && n > 0) std::memcpy(q->buffer, e->inquiry.data(), n);
          q->residual = 0;
          q->header.status = Aspi::StatusComplete;
          return q->header.status;
        }
      }
      const Outcome first = Execute(t, *e, *q);
      if (first == Outcome::MediaChanged || first == Outcome::InvalidHandle) {
        // The disc was changed or the device went away: look at the drive again and send once
        // more.
        if (Reprobe(t, *e)) Execute(t, *e, *q);
      }
      return q->header.status;
    }
    default:
      header->status = Aspi::StatusError;
      return header->status;
  }
}

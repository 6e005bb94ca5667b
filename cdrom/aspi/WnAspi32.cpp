// Our ASPI manager library: the two ASPI entry points over ScsiDevice, so that the CD access
// layer's library transport works on real drives (SG_IO) and on virtual ones. Installed under the
// name "wnaspi32_.so" next to the program, the layer loads it in place of its own pass-through
// emulation.
//
// Every drive of the enumeration is a device at its SCSI address (host = adapter). Commands with
// event notification run on a worker thread of their drive and answer "pending" at once; the
// event is set when the request has completed. An abort takes a waiting request out of the
// queue; one that is already running is marked and completes, as aborted, when the drive has
// answered, so the caller's buffers stay in use until the event says otherwise.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cdrom/Aspi.h"
#include "platform/KernelObjects.h"
#include "platform/ScsiDevice.h"

#define TW_ASPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr unsigned kCommandTimeoutMs = 5000;

class Drive {
public:
  explicit Drive(CdDeviceDescriptor d) : m_descriptor(std::move(d)) {}
  ~Drive() { Stop(); }

  const CdDeviceDescriptor& Descriptor() const { return m_descriptor; }
  bool At(uint8_t adapter, uint8_t target, uint8_t lun) const {
    return m_descriptor.host == adapter && m_descriptor.target == target && m_descriptor.lun == lun;
  }

  void Queue(AspiExecRequest* q) {
    std::lock_guard lock(m_mutex);
    if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
    m_queue.push_back(q);
    m_wake.notify_one();
  }

  // True when the request was known here (waiting or running).
  bool Abort(AspiExecRequest* q) {
    std::unique_lock lock(m_mutex);
    auto it = std::find(m_queue.begin(), m_queue.end(), q);
    if (it != m_queue.end()) {
      m_queue.erase(it);
      lock.unlock();
      q->header.status = Aspi::StatusAborted;
      Complete(q);
      return true;
    }
    if (m_running == q) {
      m_abortRunning = true;
      return true;
    }
    return false;
  }

  void ExecuteNow(AspiExecRequest* q) {
    std::lock_guard lock(m_deviceMutex);
    ExecuteLocked(q);
  }

  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
      m_wake.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
    // Whatever still waits completes as aborted, so that no caller waits for ever.
    std::deque<AspiExecRequest*> left;
    {
      std::lock_guard lock(m_mutex);
      left.swap(m_queue);
    }
    for (AspiExecRequest* q : left) {
      q->header.status = Aspi::StatusAborted;
      Complete(q);
    }
  }

private:
  static void Complete(AspiExecRequest* q) {
    // Nothing of the block may be touched after the event: its owner may release it at once.
    ManualResetEvent* event = (q->header.flags & Aspi::FlagEventNotify) ? q->event : nullptr;
    if (event) event->Set();
  }

  void Run() {
    for (;;) {
      AspiExecRequest* q = nullptr;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) return;
        q = m_queue.front();
        m_queue.pop_front();
        m_running = q;
        m_abortRunning = false;
      }
      {
        std::lock_guard lock(m_deviceMutex);
        ExecuteLocked(q);
      }
      {
        std::lock_guard lock(m_mutex);
        if (m_abortRunning) q->header.status = Aspi::StatusAborted;
        m_running = nullptr;
        m_abortRunning = false;
      }
      Complete(q);
    }
  }

  enum class Outcome { Done, Retry };

  Outcome Send(AspiExecRequest* q) {
    if (!m_device) {
      int error = 0;
      m_device = OpenScsiDevice(m_descriptor, &error);
    }
    if (!m_device) {
      q->header.status = Aspi::StatusError;
      q->hostStatus = Aspi::HostError;
      return Outcome::Done;
    }
    ScsiDirection dir = ScsiDirection::None;
    if (q->header.flags & Aspi::FlagDataIn) {
      dir = ScsiDirection::In;
    } else if (q->header.flags & Aspi::FlagDataOut) {
      dir = ScsiDirection::Out;
    } else if (q->bufferLength > 0 && q->buffer) {
      dir = ScsiDirection::Out;  // parameters the command sends
    }
    const size_t length = dir == ScsiDirection::None ? 0 : q->bufferLength;
    const uint8_t cdbLength = std::min<uint8_t>(q->cdbLength, 16);
    const ScsiResult r = m_device->Execute(std::span<const uint8_t>(q->cdb, cdbLength), dir,
                                           q->buffer, length, kCommandTimeoutMs);
    q->residual = dir == ScsiDirection::In ? static_cast<uint32_t>(r.residual) : 0;
    std::memset(q->senseArea, 0, sizeof q->senseArea);
    if (r.Ok()) {
      q->header.status = Aspi::StatusComplete;
      q->hostStatus = Aspi::HostOk;
      q->targetStatus = 0;
      return Outcome::Done;
    }
    q->header.status = Aspi::StatusError;
    if (r.transportError == ScsiTransportError::None) {
      q->hostStatus = Aspi::HostOk;
      q->targetStatus = r.status;
      const size_t n = std::min<size_t>({q->senseLength, r.sense.length, sizeof q->senseArea});
      std::memcpy(q->senseArea, r.sense.bytes.data(), n);
      // A changed disc or a reset is reported once to the first command after it.
      if (r.IsCheckCondition() && r.sense.key == SenseKey::UnitAttention) return Outcome::Retry;
      return Outcome::Done;
    }
    q->targetStatus = 0;
    q->hostStatus =
        r.transportError == ScsiTransportError::Timeout ? Aspi::HostTimeout : Aspi::HostError;
    if (r.transportError == ScsiTransportError::NotOpen) {
      m_device.reset();
      return Outcome::Retry;
    }
    return Outcome::Done;
  }

  void ExecuteLocked(AspiExecRequest* q) {
    if (Send(q) == Outcome::Retry) Send(q);
  }

  const CdDeviceDescriptor m_descriptor;
  std::mutex m_deviceMutex;  // one command at a time on the device
  std::unique_ptr<ScsiDevice> m_device;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<AspiExecRequest*> m_queue;
  AspiExecRequest* m_running = nullptr;
  bool m_abortRunning = false;
  bool m_stop = false;
  std::thread m_worker;
};

class Manager {
public:
  static Manager& Instance() {
    static Manager manager;
    return manager;
  }

  int AdapterCount() {
    Scan();
    return m_adapterCount;
  }

  Drive* Find(uint8_t adapter, uint8_t target, uint8_t lun) {
    Scan();
    for (auto& d : m_drives) {
      if (d->At(adapter, target, lun)) return d.get();
    }
    return nullptr;
  }

  int TargetsOn(uint8_t adapter) {
    int targets = 8;
    for (auto& d : m_drives) {
      if (d->Descriptor().host == adapter) targets = std::max(targets, d->Descriptor().target + 1);
    }
    return std::min(targets, 255);
  }

  bool Abort(AspiExecRequest* q) {
    for (auto& d : m_drives) {
      if (d->Abort(q)) return true;
    }
    return false;
  }

private:
  Manager() = default;
  ~Manager() {
    for (auto& d : m_drives) d->Stop();
  }

  void Scan() {
    std::call_once(m_scanned, [this] {
      int highest = -1;
      for (CdDeviceDescriptor& d : EnumerateCdDevices()) {
        if (d.host < 0 || d.host > 255 || d.target < 0 || d.target > 255 || d.lun < 0 || d.lun > 7)
          continue;
        highest = std::max(highest, d.host);
        m_drives.push_back(std::make_unique<Drive>(std::move(d)));
      }
      m_adapterCount = highest + 1;
    });
  }

  std::once_flag m_scanned;
  std::vector<std::unique_ptr<Drive>> m_drives;
  int m_adapterCount = 0;
};

}  // namespace

TW_ASPI_EXPORT uint32_t GetASPI32SupportInfo() {
  const int n = Manager::Instance().AdapterCount();
  if (n <= 0) return 0xE800u;
  return 0x0100u | static_cast<uint32_t>(std::min(n, 255));
}

TW_ASPI_EXPORT uint32_t SendASPI32Command(void* request) {
  if (!request) return Aspi::StatusError;
  Manager& m = Manager::Instance();
  auto* header = static_cast<AspiRequestHeader*>(request);
  switch (header->command) {
    case Aspi::CmdAdapterInquiry: {
      auto* q = static_cast<AspiAdapterInquiry*>(request);
      const int count = m.AdapterCount();
      q->adapterCount = static_cast<uint8_t>(std::min(count, 255));
      if (q->header.adapter >= count) {
        q->header.status = Aspi::StatusInvalidAdapter;
        return q->header.status;
      }
      q->adapterScsiId = 7;
      std::memcpy(q->managerId, "TWASPI v1.0     ", 16);
      char id[17];
      std::snprintf(id, sizeof id, "SCSI host %-6d", q->header.adapter);
      std::memcpy(q->adapterId, id, 16);
      std::memset(q->adapterUnique, 0, sizeof q->adapterUnique);
      q->adapterUnique[3] = static_cast<uint8_t>(m.TargetsOn(q->header.adapter));
      const uint32_t maxTransfer = 65536;
      for (int i = 0; i < 4; ++i) q->adapterUnique[4 + i] = static_cast<uint8_t>(maxTransfer >> (8 * i));
      q->header.status = Aspi::StatusComplete;
      return q->header.status;
    }
    case Aspi::CmdGetDeviceType: {
      auto* q = static_cast<AspiDeviceTypeRequest*>(request);
      if (m.Find(q->header.adapter, q->target, q->lun)) {
        q->deviceType = 5;
        q->header.status = Aspi::StatusComplete;
      } else {
        q->deviceType = 0x1F;
        q->header.status = Aspi::StatusNoDevice;
      }
      return q->header.status;
    }
    case Aspi::CmdExecScsi: {
      auto* q = static_cast<AspiExecRequest*>(request);
      Drive* d = m.Find(q->header.adapter, q->target, q->lun);
      if (!d) {
        q->header.status = Aspi::StatusNoDevice;
        return q->header.status;
      }
      if (q->cdbLength == 0 || q->cdbLength > 16) {
        q->header.status = Aspi::StatusInvalidCommand;
        return q->header.status;
      }
      if ((q->header.flags & Aspi::FlagEventNotify) && q->event) {
        q->header.status = Aspi::StatusPending;
        d->Queue(q);
        return Aspi::StatusPending;
      }
      d->ExecuteNow(q);
      return q->header.status;
    }
    case Aspi::CmdAbort: {
      auto* q = static_cast<AspiAbortRequest*>(request);
      const bool known = q->request && m.Abort(q->request);
      q->header.status = known ? Aspi::StatusComplete : Aspi::StatusAbortFailed;
      return q->header.status;
    }
    default:
      header->status = Aspi::StatusInvalidCommand;
      return header->status;
  }
}

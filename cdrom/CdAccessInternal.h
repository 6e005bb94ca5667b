// What the two halves of the CD access layer (handles and transport; SCSI commands and reads)
// share. Not for use outside the layer.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cdrom/Aspi.h"
#include "cdrom/CdAccessTypes.h"
#include "platform/KernelObjects.h"
#include "platform/SharedLibrary.h"

namespace cdaccess {

constexpr unsigned kMainMutexWaitMs = 15000;
constexpr unsigned kSlotMutexWaitMs = 10000;
constexpr unsigned kGetHandleWaitMs = 10000;
constexpr unsigned kRequestWaitMs = 4000;
constexpr unsigned kModeSenseWaitMs = 500;

struct State {
  // Guards the process-local fields against two threads starting or stopping the layer at once.
  std::recursive_mutex local;

  int transportKind = CdTransportNone;
  GetASPI32SupportInfoFn supportInfo = nullptr;
  SendASPI32CommandFn sendCommand = nullptr;
  SharedLibrary library;
  bool passThroughActive = false;

  std::unique_ptr<SharedMemory> mapping;
  CdSharedTable* table = nullptr;
  std::array<std::unique_ptr<NamedMutex>, kCdSlotCount> slotMutex;
  std::unique_ptr<NamedMutex> cacheMutex;

  // The restore routine each slot runs at close; only the process that opened a slot uses it.
  std::array<bool, kCdSlotCount> restorePending{};

  std::atomic<int> lastError{0};
  std::atomic<int> lastAspiStatus{0};
};

State& S();

inline void SetError(int code) { S().lastError.store(code); }
inline void SetAspiError(int status) {
  S().lastAspiStatus.store(status);
  S().lastError.store(CdErrAspiFailed);
}

// Holds a slot's mutex for one command; recursive for its owner.
class SlotLock {
public:
  explicit SlotLock(int slot);
  ~SlotLock();
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;
  bool Held() const { return m_held; }

private:
  NamedMutex* m_mutex = nullptr;
  bool m_held = false;
};

// The slot of a handle when the handle is 1-16 and the slot in use; -1 otherwise (-7 recorded).
int SlotOfHandle(int handle);
CdDriveSlot& Slot(int slot);

// Sends one SCSI command to an address through the transport (ASPI request protocol). Returns 1
// when the request completed, else 4 with -4 and the status recorded. `residual` receives the
// bytes of a data-in transfer the device did not deliver (0 when the transport does not know).
int ExecScsi(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t flags, const uint8_t* cdb,
             uint8_t cdbLength, void* buffer, uint32_t bufferLength, uint8_t senseLength,
             unsigned waitMs, uint32_t* residual = nullptr);
inline int ExecScsi(const CdDriveSlot& s, uint8_t flags, const uint8_t* cdb, uint8_t cdbLength,
                    void* buffer, uint32_t bufferLength, uint8_t senseLength = 14,
                    unsigned waitMs = kRequestWaitMs, uint32_t* residual = nullptr) {
  return ExecScsi(s.adapter, s.target, s.lun, flags, cdb, cdbLength, buffer, bufferLength,
                  senseLength, waitMs, residual);
}

// The read routine of a slot's method (1-8), or autodetection for 0.
int ReadWithSlotMethod(int slot, CdSectorBuffer* buffer, const std::atomic<int>* stop);
// MODE SELECT(6) restore, run at close when the slot's method prepared the drive.
void RunRestore(int slot);
// INQUIRY of an address into a 100-byte reply; 1 / 4.
int Inquiry(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t* reply100);

}  // namespace cdaccess

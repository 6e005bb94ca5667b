/*
 * Gives access to CD drives through a replaceable transport: an ASPI manager library, the built-in
 * pass-through, or stubs that refuse each request. Startup chooses the transport and maps a table
 * of drive slots that processes share, guarded by named mutexes; the other calls depend on that
 * state. Enumeration finds drive addresses, opening turns an address into a handle (slot index
 * plus one), and closing frees the slot. The transport pointers and the last error belong to the
 * process, while slot contents and owner pids are in shared memory.
 */
#include "cdrom/CdAccess.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cdrom/CdAccessInternal.h"
#include "cdrom/CdPassThrough.h"
#include "cdrom/MmcCommands.h"

namespace cdaccess {

State& S() {
  static State* state = new State;  // lives to the end of the process: workers may still run
  return *state;
}

// Checks nothing: the table must be mapped and the index in range, for instance one that came from
// SlotOfHandle.
CdDriveSlot& Slot(int slot) { return S().table->slots[slot]; }

// A bad index, a missing mutex or a time-out leaves the lock not held without any error being set,
// so callers must test Held() before they touch the slot.
SlotLock::SlotLock(int slot) {
  State& s = S();
  if (slot < 0 || slot >= kCdSlotCount || !s.slotMutex[slot]) return;
  // A borrowed pointer: the State owns the mutex and CdAccessShutdown destroys it, so no SlotLock
  // may live across a shutdown.
  m_mutex = s.slotMutex[slot].get();
  const WaitResult r = m_mutex->Lock(kSlotMutexWaitMs);
  // A holder that died left the slot as it was; the command may go on with it.
  m_held = r == WaitResult::Acquired || r == WaitResult::Abandoned;
}

SlotLock::~SlotLock() {
  if (m_held) m_mutex->Unlock();
}

// Handle 1 is slot 0, which leaves 0 free to mean "no drive". Returns -1 and sets CdErrBadHandle
// when the handle is out of range or its slot is free.
int SlotOfHandle(int handle) {
  State& s = S();
  if (handle < 1 || handle > kCdSlotCount || !s.table || s.table->slots[handle - 1].inUse == 0) {
    SetError(CdErrBadHandle);
    return -1;
  }
  return handle - 1;
}

// Runs one SCSI command and returns only when the transport is done with it, even after a
// time-out. The cdb may have at most 16 bytes, the size of the field it is copied into. On failure
// the ASPI status is recorded.
int ExecScsi(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t flags, const uint8_t* cdb,
             uint8_t cdbLength, void* buffer, uint32_t bufferLength, uint8_t senseLength,
             unsigned waitMs, uint32_t* residual) {
  State& s = S();
  // Set before the first return, so the caller finds a defined value even when nothing was sent.
  if (residual) *residual = 0;
  if (!s.sendCommand) {
    SetAspiError(Aspi::StatusNoAspi);
    return kCdFailed;
  }
  AspiExecRequest q;
  std::memset(&q, 0, sizeof q);
  q.header.command = Aspi::CmdExecScsi;
  q.header.adapter = adapter;
  q.header.flags = static_cast<uint8_t>(flags | Aspi::FlagEventNotify);
  q.target = target;
  q.lun = lun;
  q.bufferLength = bufferLength;
  q.buffer = static_cast<uint8_t*>(buffer);
  q.senseLength = senseLength;
  q.cdbLength = cdbLength;
  std::memcpy(q.cdb, cdb, cdbLength);
  // One event per thread, reset for each request: a manager may still be inside Set() for a
  // moment after the waiter has seen the event set, so the event must outlive the request.
  thread_local ManualResetEvent event;
  // The previous request of this thread may have left the event set; without the reset the wait
  // below could end at once.
  event.Reset();
  q.event = &event;

  bool timedOut = false;
  // Any other answer means that the request is already finished, so there is nothing to wait for
  // and the block's status holds the outcome.
  if (s.sendCommand(&q) == Aspi::StatusPending) {
    if (!event.Wait(waitMs)) {
      timedOut = true;
      // The manager may still use the block and the buffer: ask it to give the request up and
      // wait until it has really finished before anything here goes out of scope.
      AspiAbortRequest abort;
      std::memset(&abort, 0, sizeof abort);
      abort.header.command = Aspi::CmdAbort;
      abort.header.adapter = adapter;
      abort.request = &q;
      s.sendCommand(&abort);
      // Waits without limit on purpose: q lives on this stack and the buffer belongs to the
      // caller, so returning earlier would let the transport write into memory that is no longer
      // theirs.
      event.Wait(KernelObjects::kInfinite);
    }
  }
  if (residual) *residual = q.residual;
  if (!timedOut && q.header.status == Aspi::StatusComplete) return kCdOk;
  // A command can still complete between the time-out and the abort. It counts as failed all the
  // same, and is recorded as StatusAborted because StatusComplete would contradict the result.
  SetAspiError(timedOut && q.header.status == Aspi::StatusComplete ? Aspi::StatusAborted
                                                                   : q.header.status);
  return kCdFailed;
}

// The reply buffer must hold 100 bytes, the length that byte 4 of the cdb (0x64) asks for. The
// flags 0x48 are FlagDataIn (0x08) and FlagEventNotify (0x40).
int Inquiry(uint8_t adapter, uint8_t target, uint8_t lun, uint8_t* reply100) {
  static const uint8_t cdb[6] = {mmc::kInquiry, 0x00, 0x00, 0x00, 0x64, 0x00};
  return ExecScsi(adapter, target, lun, 0x48, cdb, 6, reply100, 100, 14, kRequestWaitMs);
}

}  // namespace cdaccess

using namespace cdaccess;

namespace {

// No ASPI manager and no drive: every request answers "no ASPI manager".
uint32_t StubSupportInfo() { return Aspi::StatusNoAspi; }
uint32_t StubSendCommand(void* request) {
  // Callers that zero the block and then look only at its status would otherwise read 0, which is
  // StatusPending.
  if (request) static_cast<AspiRequestHeader*>(request)->status = Aspi::StatusNoAspi;
  return Aspi::StatusNoAspi;
}

void InstallStubs() {
  State& s = S();
  s.supportInfo = StubSupportInfo;
  s.sendCommand = StubSendCommand;
  s.transportKind = CdTransportNone;
}

// A manager library comes first and the pass-through is tried only when none loads. A library that
// loads but lacks an entry point leads to the stubs, not to the pass-through.
void LoadTransport() {
  State& s = S();
  if (s.library.Load("WNASPI32_.DLL")) {
    auto info = s.library.Function<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
    auto send = s.library.Function<SendASPI32CommandFn>("SendASPI32Command");
    if (!info || !send) {
      // If the first function was found, it is the second that is missing.
      SetError(info ? CdErrNoSendCommand : CdErrNoSupportInfo);
      s.library.Unload();
      // Nothing usable: the entry points fail cleanly through the stubs.
      InstallStubs();
      return;
    }
    s.supportInfo = info;
    s.sendCommand = send;
    s.transportKind = CdTransportLibrary;
    return;
  }
  if (SptiScanDrives() > 0 || SptiDriveCount() > 0) {
    s.supportInfo = SptiSupportInfo;
    s.sendCommand = SptiSendCommand;
    s.transportKind = CdTransportPassThrough;
    s.passThroughActive = true;
    return;
  }
  // passThroughActive is not set on this path, so UnloadTransport will not shut the pass-through
  // down again.
  SptiShutdown();
  InstallStubs();
  SetError(CdErrNoTransport);
}

void UnloadTransport() {
  State& s = S();
  if (s.passThroughActive) SptiShutdown();
  s.passThroughActive = false;
  s.library.Unload();
  // The functions may lie in the library just unloaded. Null pointers make ExecScsi and
  // CdEnumDrives report an error instead of calling into it.
  s.supportInfo = nullptr;
  s.sendCommand = nullptr;
  s.transportKind = CdTransportNone;
}

// Holds the main mutex while the layer starts or stops; continues without it on a time-out.
class MainLock {
public:
  MainLock() {
    m_mutex = NamedMutex::Create("QwdevMainMutex");
    if (!m_mutex) return;
    const WaitResult r = m_mutex->Lock(kMainMutexWaitMs);
    m_held = r == WaitResult::Acquired || r == WaitResult::Abandoned;
    // Gives up the mutex object when the lock was not obtained; m_held stays false, so the
    // destructor unlocks nothing.
    if (!m_held) m_mutex.reset();
  }
  ~MainLock() {
    if (m_held) m_mutex->Unlock();
  }

private:
  std::unique_ptr<NamedMutex> m_mutex;
  bool m_held = false;
};

// Signal 0 delivers nothing and only tests for the process. EPERM means it exists but belongs to
// another user. Values of 0 and below are refused first because kill would take them for process
// groups.
bool ProcessAlive(int32_t pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A slot whose holder ended without closing it is free again.
void ReclaimSlotsOfEndedProcesses(CdSharedTable& t) {
  for (int i = 0; i < kCdSlotCount; ++i) {
    // Runs while CdOpenDrive holds the QwdevGetHandle mutex, so two processes opening drives
    // cannot reclaim and hand out the same slot at once.
    if (t.slots[i].inUse != 0 && !ProcessAlive(t.ownerPid[i])) {
      std::memset(&t.slots[i], 0, sizeof t.slots[i]);
      t.ownerPid[i] = 0;
    }
  }
}

// Copies at most outSize - 1 bytes and always ends the text with a zero; outSize must be at least
// 1.
void CopyField(char* out, size_t outSize, const uint8_t* in, size_t n) {
  const size_t len = n < outSize - 1 ? n : outSize - 1;
  std::memcpy(out, in, len);
  out[len] = 0;  // blank padding is kept; a zero byte in the field ends it early
}

}  // namespace

// Calling it again once the table is mapped changes nothing and returns true. The result depends
// on the table alone: with no transport found it can still be true, and requests then fail through
// the stubs.
bool CdAccessStartup() {
  State& s = S();
  std::lock_guard local(s.local);
  if (s.table) return true;
  // The local mutex is taken before the main one, here and in CdAccessShutdown. Keep this order,
  // or two threads could block each other.
  MainLock main;
  LoadTransport();
  int error = 0;
  s.mapping = SharedMemory::Create("Qwdevmemmap2", sizeof(CdSharedTable), &error);
  if (s.mapping) {
    s.table = static_cast<CdSharedTable*>(s.mapping->Data());
    // Only the process that created the memory clears it; a later one would wipe slots that others
    // have open.
    if (s.mapping->Created()) std::memset(s.table, 0, sizeof(CdSharedTable));
    s.table->size = sizeof(CdSharedTable);
    s.table->version = 2;
  }
  for (int i = 0; i < kCdSlotCount; ++i) {
    // The names (QwdevcdMtx00, QwdevcdMtx01 and so on) are the same in every process, so a slot's
    // lock holds across processes.
    char name[32];
    std::snprintf(name, sizeof name, "QwdevcdMtx%02d", i);
    s.slotMutex[i] = NamedMutex::Create(name);
    if (!s.slotMutex[i]) break;
  }
  s.cacheMutex = NamedMutex::Create("QwdevCacheMutex");
  s.restorePending.fill(false);
  return s.table != nullptr;
}

// Does not free slots or run pending restores, so drives should be closed first.
void CdAccessShutdown() {
  State& s = S();
  std::lock_guard local(s.local);
  MainLock main;
  for (auto& m : s.slotMutex) m.reset();
  s.cacheMutex.reset();
  // Cleared before the mapping goes, because it points into that memory.
  s.table = nullptr;
  s.mapping.reset();
  UnloadTransport();
}

// Byte 0 of the record is the caller's capacity, byte 1 receives the count, and the entries follow
// from byte 2, so the buffer needs 2 bytes plus capacity entries. The return value is 1 in all
// cases; the count and the last error tell the outcome.
int CdEnumDrives(uint8_t* record) {
  State& s = S();
  if (!record) return 1;
  const uint8_t capacity = record[0];
  // Clears the count and the entries but not the capacity. For a capacity of 4 that is 1 byte plus
  // 4 entries.
  std::memset(record + 1, 0, 1 + static_cast<size_t>(capacity) * sizeof(CdDriveEnumEntry));
  uint8_t& count = record[1];
  auto* entries = reinterpret_cast<CdDriveEnumEntry*>(record + 2);
  if (!s.supportInfo || !s.sendCommand) {
    SetError(CdErrNoCdRom);
    return 1;
  }

  const uint32_t word = s.supportInfo();
  const uint8_t status = AspiSupportStatus(word);
  int adapters = 0;
  if (status == Aspi::StatusComplete || status == Aspi::StatusNoAdapters) {
    adapters = AspiSupportAdapters(word);
    if (adapters == 0) {
      SetError(CdErrNoAdapter);
      return 1;
    }
  } else {
    // The adapter count stays 0, so the scan is skipped and the check at the end sets CdErrNoCdRom
    // as well.
    SetAspiError(status);
  }

  for (int a = 0; a < adapters; ++a) {
    AspiAdapterInquiry inq;
    std::memset(&inq, 0, sizeof inq);
    inq.header.command = Aspi::CmdAdapterInquiry;
    inq.header.adapter = static_cast<uint8_t>(a);
    s.sendCommand(&inq);
    if (inq.header.status != Aspi::StatusComplete) continue;
    const int maxTargets = inq.adapterUnique[3] == 0 ? 8 : inq.adapterUnique[3];
    for (int t = 0; t < maxTargets; ++t) {
      for (int l = 0; l < 8; ++l) {
        AspiDeviceTypeRequest dt;
        std::memset(&dt, 0, sizeof dt);
        dt.header.command = Aspi::CmdGetDeviceType;
        dt.header.adapter = static_cast<uint8_t>(a);
        dt.target = static_cast<uint8_t>(t);
        dt.lun = static_cast<uint8_t>(l);
        s.sendCommand(&dt);
        // 5 is the SCSI peripheral device type of CD and DVD drives.
        if (dt.header.status != Aspi::StatusComplete || dt.deviceType != 5) continue;
        // Once the record is full, further drives are left out and the count stays at the
        // capacity.
        if (count >= capacity) continue;
        CdDriveEnumEntry& e = entries[count];
        e.adapter = static_cast<uint8_t>(a);
        e.target = static_cast<uint8_t>(t);
        e.lun = static_cast<uint8_t>(l);
        uint8_t reply[100] = {};
        // A drive that does not answer the inquiry is still listed, with empty texts; at address
        // 0:1:0 its name becomes ",  v (0:1:0)".
        if (Inquiry(e.adapter, e.target, e.lun, reply) == kCdOk) {
          CopyField(e.vendor, sizeof e.vendor, reply + 8, 8);
          CopyField(e.product, sizeof e.product, reply + 16, 16);
          CopyField(e.revision, sizeof e.revision, reply + 32, 4);
          CopyField(e.vendorSpecific, sizeof e.vendorSpecific, reply + 36, 20);
        }
        char name[160];
        std::snprintf(name, sizeof name, "%s, %s v%s (%d:%d:%d)", e.vendor, e.product, e.revision,
                      a, t, l);
        // Keeps at most 64 characters, or fewer if the field is smaller.
        std::snprintf(e.name, sizeof e.name, "%.64s", name);
        ++count;
      }
    }
  }
  if (count == 0) SetError(CdErrNoCdRom);
  return 1;
}

// Returns the handle, or 0 with an error set. The QwdevGetHandle mutex turns the in-use check, the
// search for a free slot and the filling of it into one step for all processes.
int CdOpenDrive(const CdOpenParams* params) {
  State& s = S();
  if (!params) {
    SetError(CdErrNoOpenParams);
    return 0;
  }
  if (params->size < 12 || params->version != 1) {
    SetError(CdErrBadOpenParams);
    return 0;
  }
  if (!s.table) {
    SetError(CdErrNoTransport);
    return 0;
  }
  std::unique_ptr<NamedMutex> getHandle = NamedMutex::Create("QwdevGetHandle");
  if (!getHandle) {
    SetError(CdErrMutexTimeout);
    return 0;
  }
  const WaitResult w = getHandle->Lock(kGetHandleWaitMs);
  if (w != WaitResult::Acquired && w != WaitResult::Abandoned) {
    SetError(CdErrMutexTimeout);
    return 0;
  }

  CdSharedTable& t = *s.table;
  // Has to come before the in-use check, or a drive whose holder crashed would be refused as
  // taken.
  ReclaimSlotsOfEndedProcesses(t);
  // From here on the mutex is held, so the outcome is carried in result and each path runs down to
  // the Unlock instead of returning early.
  int result = 0;
  bool taken = false;
  for (int i = 0; i < kCdSlotCount; ++i) {
    const CdDriveSlot& slot = t.slots[i];
    // Matches slots of this process too: a drive can be open only once at a time.
    if (slot.inUse && slot.adapter == params->adapter && slot.target == params->target &&
        slot.lun == params->lun) {
      taken = true;
      break;
    }
  }
  if (taken) {
    SetError(CdErrDriveInUse);
  } else {
    AspiDeviceTypeRequest dt;
    std::memset(&dt, 0, sizeof dt);
    dt.header.command = Aspi::CmdGetDeviceType;
    dt.header.adapter = params->adapter;
    dt.target = params->target;
    dt.lun = params->lun;
    if (s.sendCommand) s.sendCommand(&dt);
    // A failed request counts as 0x1F, "no device", and so ends in CdErrNotCdRom.
    const uint8_t type = dt.header.status == Aspi::StatusComplete ? dt.deviceType : 0x1F;
    if (type != 5) {
      SetError(CdErrNotCdRom);
    } else {
      int found = -1;
      for (int k = 0; k < kCdSlotCount; ++k) {
        // Starts at the slot handed out last and wraps around. Adding the slot count keeps the
        // index from going negative: with 10 slots and nextSlot at -3, the search would begin at 7
        // and reach 0 at k = 3.
        const int i = ((t.nextSlot % kCdSlotCount) + kCdSlotCount + k) % kCdSlotCount;
        if (t.slots[i].inUse == 0) {
          found = i;
          break;
        }
      }
      if (found < 0) {
        SetError(CdErrNoFreeSlot);
      } else {
        CdDriveSlot& slot = t.slots[found];
        std::memset(&slot, 0, sizeof slot);
        slot.adapter = params->adapter;
        slot.target = params->target;
        slot.lun = params->lun;
        // An unknown read method is not an error; it falls back to autodetection.
        slot.readMethod = params->readMethod >= 1 && params->readMethod <= kCdReadMethodCount
                               ? params->readMethod
                               : int{CdMethodAutodetect};
        slot.inUse = 1;
        slot.compareSectors = params->compareSectors;
        slot.overlapSectors = params->overlapSectors;
        t.ownerPid[found] = static_cast<int32_t>(::getpid());
        t.nextSlot = found;
        // The flag is kept per process outside the table, so clearing the slot does not reset it.
        s.restorePending[found] = false;
        if (s.transportKind == CdTransportPassThrough) {
          SptiOpenAddress(params->adapter, params->target, params->lun);
        }
        result = found + 1;
      }
    }
  }
  getHandle->Unlock();
  return result;
}

// Returns 1 when the slot was freed. An invalid or already closed handle gives 0 without setting
// an error.
int CdCloseDrive(int handle) {
  State& s = S();
  if (handle < 1 || handle > kCdSlotCount || !s.table || s.table->slots[handle - 1].inUse == 0) {
    return 0;
  }
  const int slot = handle - 1;
  // Waits for a command that holds the slot to finish, so the slot is not cleared under it.
  SlotLock lock(slot);
  if (!lock.Held()) {
    SetError(CdErrMutexTimeout);
    return 0;
  }
  // Must run before the slot is cleared, since it is given only the slot index and the drive's
  // address is stored there.
  if (s.restorePending[slot]) RunRestore(slot);
  s.restorePending[slot] = false;
  std::memset(&s.table->slots[slot], 0, sizeof(CdDriveSlot));
  s.table->ownerPid[slot] = 0;
  return 1;
}

// One value for the whole process, not one per thread, so a failure in another thread can replace
// it.
int CdGetLastError() { return S().lastError.load(); }
int CdGetLastAspiStatus() { return S().lastAspiStatus.load(); }
int CdGetTransportKind() { return S().transportKind; }

// Gives the caller a copy, so later changes to the slot do not show in it. The copy is also made
// for a free slot, so only the return value tells whether the drive is open.
bool CdGetSlot(int handle, CdDriveSlot* out) {
  State& s = S();
  if (!out || handle < 1 || handle > kCdSlotCount || !s.table) return false;
  std::memcpy(out, &s.table->slots[handle - 1], sizeof *out);
  return out->inUse != 0;
}

// Allocates 24 bytes ahead of the sector data, all zeroed, and never less than the struct itself,
// so its fields are valid even for 0 sectors. The capacity counts only the data bytes. Returns
// null for a negative count or when memory runs out; release it with CdFreeSectorBuffer.
CdSectorBuffer* CdAllocSectorBuffer(int sectors) {
  if (sectors < 0) return nullptr;
  const size_t bytes = 24 + static_cast<size_t>(sectors) * kCdSectorBytes;
  void* p = std::calloc(1, bytes < sizeof(CdSectorBuffer) ? sizeof(CdSectorBuffer) : bytes);
  if (!p) return nullptr;
  auto* b = static_cast<CdSectorBuffer*>(p);
  b->capacity = sectors * kCdSectorBytes;
  b->status = 0;
  return b;
}

void CdFreeSectorBuffer(CdSectorBuffer* buffer) { std::free(buffer); }

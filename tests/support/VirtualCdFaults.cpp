/*
 * Answers a virtual drive's questions about its commands and reads from fault settings that a test
 * makes beforehand or while commands run. The setters and the hook calls meet in fields guarded by
 * m_mutex. The hook can be called with the drive locked, so calls into the drive are made outside
 * m_mutex; holding both in the other order could deadlock.
 */
#include "tests/support/VirtualCdFaults.h"

#include <limits>

namespace testsupport {

VirtualCdFaults& VirtualCdFaults::Of(VirtualCdDrive& drive) {
  // Two threads asking at once must not set two hooks.
  static std::mutex installMutex;
  std::lock_guard lock(installMutex);
  // A hook of another type, or none, gives a null pointer here and is replaced; the drive's shared
  // pointer then keeps the returned object alive.
  if (auto hook = std::dynamic_pointer_cast<VirtualCdFaults>(drive.FaultHook())) return *hook;
  auto hook = std::make_shared<VirtualCdFaults>(drive);
  drive.SetFaultHook(hook);
  return *hook;
}

void VirtualCdFaults::AddTransientReadError(uint32_t lba, unsigned failures) {
  std::lock_guard lock(m_mutex);
  // A second call for the same sector replaces the failures left instead of adding to them.
  m_transient[lba] = failures;
}

void VirtualCdFaults::AddPermanentReadError(uint32_t lba) {
  std::lock_guard lock(m_mutex);
  m_permanent.insert(lba);
}

void VirtualCdFaults::ClearReadErrors() {
  std::lock_guard lock(m_mutex);
  m_transient.clear();
  m_permanent.clear();
}

void VirtualCdFaults::SetReadShifts(std::vector<int> shiftBytes) {
  std::lock_guard lock(m_mutex);
  m_shifts = std::move(shiftBytes);
  // OnRead prefers a function to the list, so a left-over one would hide the new shifts.
  m_shiftFunction = nullptr;
}

void VirtualCdFaults::SetReadShiftFunction(std::function<int(uint64_t, uint32_t, uint32_t)> f) {
  std::lock_guard lock(m_mutex);
  m_shiftFunction = std::move(f);
  m_shifts.clear();
}

uint64_t VirtualCdFaults::ReadCount() const {
  const uint64_t reads = m_drive.ReadCount();
  std::lock_guard lock(m_mutex);
  return reads - m_readBase;
}

void VirtualCdFaults::SetShortTransfer(size_t maxBytes, unsigned count, int opcode) {
  std::lock_guard lock(m_mutex);
  m_shortBytes = maxBytes;
  m_shortCount = count;
  m_shortOpcode = opcode;
}

void VirtualCdFaults::SetCommandDelay(unsigned ms, int opcode) {
  std::lock_guard lock(m_mutex);
  m_delayMs = ms;
  m_delayOpcode = opcode;
}

void VirtualCdFaults::HangCommands(unsigned count, int opcode) {
  std::lock_guard lock(m_mutex);
  m_hangCount = count;
  m_hangOpcode = opcode;
}

void VirtualCdFaults::ReleaseHangs() {
  {
    std::lock_guard lock(m_mutex);
    // Zeroed before the release, so that a command arriving after it does not stall anew.
    m_hangCount = 0;
    m_delayMs = 0;
  }
  m_drive.ReleaseStalledCommands();
}

void VirtualCdFaults::ClearFaults() {
  const uint64_t reads = m_drive.ReadCount();
  {
    std::lock_guard lock(m_mutex);
    ClearLocked();
    m_readBase = reads;
  }
  m_drive.ReleaseStalledCommands();
}

void VirtualCdFaults::Clear() {
  // Called by the drive's Reset, which releases stalled commands itself.
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_readBase = 0;
}

void VirtualCdFaults::ClearLocked() {
  m_transient.clear();
  m_permanent.clear();
  m_shifts.clear();
  m_shiftFunction = nullptr;
  m_shortCount = 0;
  m_hangCount = 0;
  m_delayMs = 0;
}

VirtualCdFaultHook::Stall VirtualCdFaults::BeforeCommand(int opcode) {
  std::lock_guard lock(m_mutex);
  Stall stall;
  if (m_hangCount > 0 && Matches(m_hangOpcode, opcode)) {
    stall.hang = true;
    if (m_hangCount != kAlways) --m_hangCount;
  }
  if (Matches(m_delayOpcode, opcode)) stall.delayMs = m_delayMs;
  return stall;
}

VirtualCdFaultHook::ReadFault VirtualCdFaults::OnRead(uint64_t readIndex, uint32_t lba,
                                                     uint32_t count) {
  std::lock_guard lock(m_mutex);
  // Counted from the last ClearFaults, so shifts start again at element 0 after it.
  const uint64_t index = readIndex - m_readBase;
  ReadFault fault{count, 0};
  // The first failing sector ends the scan: a read of 10 sectors from 100 with an error at 104
  // gives goodSectors 4, and a transient error behind it keeps its count.
  for (uint32_t s = lba; s < lba + count; ++s) {
    if (m_permanent.count(s)) {
      fault.goodSectors = s - lba;
      break;
    }
    auto it = m_transient.find(s);
    if (it != m_transient.end() && it->second > 0) {
      --it->second;
      fault.goodSectors = s - lba;
      break;
    }
  }
  if (m_shiftFunction) fault.shiftBytes = m_shiftFunction(index, lba, count);
  else if (index < m_shifts.size()) fault.shiftBytes = m_shifts[index];
  return fault;
}

size_t VirtualCdFaults::TransferLimit(int opcode) {
  std::lock_guard lock(m_mutex);
  if (m_shortCount == 0 || !Matches(m_shortOpcode, opcode)) {
    // The largest size_t stands for no limit.
    return std::numeric_limits<size_t>::max();
  }
  if (m_shortCount != kAlways) --m_shortCount;
  return m_shortBytes;
}

}  // namespace testsupport

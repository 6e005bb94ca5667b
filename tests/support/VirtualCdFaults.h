// Faults for a virtual CD drive: read errors, sample shifts, short transfers, delays and hangs,
// given to the drive as its fault hook.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/VirtualCdDrive.h"

namespace testsupport {

class VirtualCdFaults : public VirtualCdFaultHook {
public:
  static constexpr unsigned kAlways = 0xFFFFFFFFu;  // a fault that never runs out
  static constexpr int kAnyOpcode = VirtualCdDrive::kAnyOpcode;

  // The faults of a drive: made and set as its hook on first use, the same object afterwards.
  static VirtualCdFaults& Of(VirtualCdDrive& drive);
  static VirtualCdFaults& Of(const std::shared_ptr<VirtualCdDrive>& drive) { return Of(*drive); }

  explicit VirtualCdFaults(VirtualCdDrive& drive) : m_drive(drive) {}

  // Read errors (sense 3/11/00 with the sector in the information field; the sectors before it
  // are transferred). A transient error fails `failures` reads that touch the sector, then the
  // sector reads normally.
  void AddTransientReadError(uint32_t lba, unsigned failures);
  void AddPermanentReadError(uint32_t lba);
  void ClearReadErrors();

  // Sample shifts: the audio of read number k (counted from 0 over every read command that
  // reached the disc since the drive's last Reset or ClearFaults) starts `shift` bytes after (or before,
  // when negative) the requested position. Either a list (read k uses element k, reads past its
  // end are not shifted) or a function (called with the drive locked: it must not call the
  // drive). Only plain 2352-byte audio reads are shifted; bytes outside the disc read as zero.
  void SetReadShifts(std::vector<int> shiftBytes);
  void SetReadShiftFunction(std::function<int(uint64_t readIndex, uint32_t lba, uint32_t sectors)> f);
  uint64_t ReadCount() const;  // reads so far (the index of the next shift)

  // Data-in commands (of one opcode, or all) transfer at most `maxBytes` with GOOD status and
  // the rest reported as residual; for `count` commands.
  void SetShortTransfer(size_t maxBytes, unsigned count = kAlways, int opcode = kAnyOpcode);
  // Every command (of one opcode, or all) takes `ms` longer; one that would outlast its time-out
  // fails with a time-out after it.
  void SetCommandDelay(unsigned ms, int opcode = kAnyOpcode);
  // The next `count` commands (of one opcode, or all) hang until their time-out and fail with a
  // time-out, unless ReleaseHangs lets them run first.
  void HangCommands(unsigned count = kAlways, int opcode = kAnyOpcode);
  void ReleaseHangs();  // lets waiting commands run and clears the hang and delay faults
  void ClearFaults();   // read errors, shifts, short transfers, delays, hangs

  // The hook.
  Stall BeforeCommand(int opcode) override;
  ReadFault OnRead(uint64_t readIndex, uint32_t lba, uint32_t count) override;
  size_t TransferLimit(int opcode) override;
  void Clear() override;

private:
  static bool Matches(int wanted, int opcode) { return wanted == kAnyOpcode || wanted == opcode; }
  void ClearLocked();

  VirtualCdDrive& m_drive;  // owns this hook
  mutable std::mutex m_mutex;
  std::map<uint32_t, unsigned> m_transient;  // sector -> failures left
  std::set<uint32_t> m_permanent;
  std::vector<int> m_shifts;
  std::function<int(uint64_t, uint32_t, uint32_t)> m_shiftFunction;
  uint64_t m_readBase = 0;  // the drive's read count at the last ClearFaults
  size_t m_shortBytes = 0;
  unsigned m_shortCount = 0;
  int m_shortOpcode = kAnyOpcode;
  unsigned m_delayMs = 0;
  int m_delayOpcode = kAnyOpcode;
  unsigned m_hangCount = 0;
  int m_hangOpcode = kAnyOpcode;
};

}  // namespace testsupport

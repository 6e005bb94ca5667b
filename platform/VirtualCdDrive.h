// An emulated MMC CD drive over a CUE/BIN disc image, for tests and for machines without a drive.
// It answers the commands the CD access layers send (INQUIRY, TEST UNIT READY, REQUEST SENSE,
// READ TOC formats 0/1/5, MODE SENSE/SELECT 6 and 10, READ CD, READ CD MSF, READ(10)/READ(12),
// the vendor reads 0xD8/0xD4 where the drive's personality has them, SET CD SPEED, PAUSE/RESUME,
// PREVENT/ALLOW MEDIUM REMOVAL, START STOP UNIT) with the sense data a real drive gives. Test
// equipment can make it misbehave through a fault hook.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDisc.h"

// What kind of drive the emulation plays: identity, read commands, accepted mode pages.
struct VirtualCdPersonality {
  std::string vendor = "TRACKWRT";      // INQUIRY bytes 8-15
  std::string product = "VIRTUAL CD-ROM";  // bytes 16-31
  std::string revision = "1.00";        // bytes 32-35
  std::string vendorSpecific;           // bytes 36-55
  bool readCd = true;                   // READ CD (0xBE) and READ CD MSF (0xB9)
  bool readCdLeavesBuffer = false;      // READ CD reports success without writing any data
  bool rawBlockLength = true;           // MODE SELECT may set 2352-byte blocks for READ(10)/(12)
  bool vendorReadD8 = false;            // 12-byte vendor read 0xD8: D8 00 LBA(4) count(4) sub 00
  bool vendorReadD4 = false;            // 10-byte vendor read 0xD4: D4 00 LBA(4) 00 count(2) 00
  std::vector<uint8_t> vendorModePages; // vendor page codes MODE SELECT accepts (e.g. 0x23)
  // Mode pages from their code byte on (current = default values); an empty page is absent.
  // Page 0x2A bytes 8-9 give the maximum read speed; the drive keeps the lock state (byte 6 bit
  // 1) and the current read speed (bytes 14-15) itself.
  std::vector<uint8_t> page01 = DefaultPage01();
  std::vector<uint8_t> page0D = DefaultPage0D();
  std::vector<uint8_t> page0E = DefaultPage0E();
  std::vector<uint8_t> page2A = DefaultPage2A();

  static std::vector<uint8_t> DefaultPage01();
  static std::vector<uint8_t> DefaultPage0D();
  static std::vector<uint8_t> DefaultPage0E();
  static std::vector<uint8_t> DefaultPage2A();  // 40x maximum, byte 6 = 0x29 (tray, eject, lock)

  // An MMC drive: READ CD, READ(10) after MODE SELECT, no vendor commands.
  static VirtualCdPersonality Generic();
  // A drive without READ CD whose audio read is the vendor command 0xD8.
  static VirtualCdPersonality VendorD8();
  // A drive without READ CD whose audio read is the vendor command 0xD4.
  static VirtualCdPersonality VendorD4();
  // A drive without READ CD that reads audio with READ(10) and accepts the vendor page 0x23.
  static VirtualCdPersonality Legacy();
};

// One command the drive received, with its outcome.
struct VirtualCdCommandRecord {
  std::vector<uint8_t> cdb;
  ScsiDirection direction = ScsiDirection::None;
  size_t length = 0;
  unsigned timeoutMs = 0;
  ScsiResult result;
};

// What test equipment can do to a drive's commands; the drive asks its hook (when one is set)
// with the drive locked, so a hook must not call the drive from these.
class VirtualCdFaultHook {
public:
  virtual ~VirtualCdFaultHook() = default;
  struct Stall {
    unsigned delayMs = 0;  // the command takes this much longer
    bool hang = false;     // the command waits for its time-out
  };
  // Before each command.
  virtual Stall BeforeCommand(int opcode) = 0;
  // Each read that reaches the disc: how many of its sectors read before one fails (`count`:
  // none fails), and how many bytes after the requested position its audio starts (negative:
  // before; used for plain 2352-byte audio reads only).
  struct ReadFault {
    uint32_t goodSectors = 0;
    int shiftBytes = 0;
  };
  // `readIndex` counts the reads that reached the disc since the drive's Reset, from 0.
  virtual ReadFault OnRead(uint64_t readIndex, uint32_t lba, uint32_t count) = 0;
  // The most bytes a data-in command of `opcode` transfers with GOOD status.
  virtual size_t TransferLimit(int opcode) = 0;
  // The drive is back in its power-on state: no faults.
  virtual void Clear() = 0;
};

class VirtualCdDrive : public ScsiDevice, public std::enable_shared_from_this<VirtualCdDrive> {
public:
  static constexpr int kAnyOpcode = -1;

  // A drive of its own over the image (the image is loaded now; a sheet that does not load
  // leaves the drive without a disc, see LoadError).
  explicit VirtualCdDrive(std::string cuePath,
                          VirtualCdPersonality personality = VirtualCdPersonality::Generic());
  ~VirtualCdDrive() override;

  // The process-wide drive of an image path: every caller gets the same drive, so state and
  // faults set here are what the code under test sees through OpenScsiDevice.
  static std::shared_ptr<VirtualCdDrive> ForImage(const std::string& cuePath);

  // A device handle on this drive (what OpenScsiDevice returns for a virtual drive).
  std::unique_ptr<ScsiDevice> OpenHandle();

  ScsiResult Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data,
                     size_t length, unsigned timeoutMs) override;
  std::string Path() const override { return m_cuePath; }

  // State.
  std::shared_ptr<const VirtualCdDisc> Disc() const;  // null without a loaded image
  std::string LoadError() const;
  VirtualCdPersonality Personality() const;
  void SetPersonality(const VirtualCdPersonality& personality);  // also resets the mode pages
  uint32_t BlockLength() const;
  uint8_t DensityCode() const;
  unsigned ReadSpeedKBs() const;
  bool RemovalPrevented() const;
  bool TrayOpen() const;
  bool MediumPresent() const;
  bool Paused() const;
  // Back to the state after power-on, keeping the personality: the original image reloaded,
  // block length 2048, maximum speed, tray closed, medium present, no faults (the hook is
  // cleared), empty log.
  void Reset();

  // Medium and tray (as a user would change them).
  void SetMediumPresent(bool present);  // false: an empty drive with the tray closed
  void SetTrayOpen(bool open);          // closing with a disc inside raises a unit attention
  // Loads another image (or reloads this one) and raises a unit attention.
  void ChangeDisc(const std::string& cuePath);
  // The next command other than INQUIRY gets CHECK CONDITION 6/28/00, once.
  void RaiseUnitAttention();

  // The fault hook (none: the drive behaves). Stalled commands wait until their time-out or
  // until ReleaseStalledCommands lets them run.
  void SetFaultHook(std::shared_ptr<VirtualCdFaultHook> hook);
  std::shared_ptr<VirtualCdFaultHook> FaultHook() const;
  void ReleaseStalledCommands();

  // What the drive received: the log keeps the latest kLogLimit commands, the counts are of all.
  static constexpr size_t kLogLimit = 100000;
  std::vector<VirtualCdCommandRecord> CommandLog() const;
  size_t CommandCount(int opcode = kAnyOpcode) const;
  uint64_t ReadCount() const;  // reads that reached the disc since Reset
  void ClearCommandLog();

private:
  struct Reply;
  void LoadImageLocked(const std::string& cuePath);
  void ResetModeStateLocked();
  bool Waitable(unsigned ms, unsigned timeoutMs, bool hang);  // true when the command may run
  void Dispatch(const uint8_t* cdb, size_t cdbLength, ScsiDirection direction, void* data,
                size_t length, ScsiResult& result);
  bool CheckReadyLocked(Reply& reply);
  void ReadSectorsLocked(uint32_t lba, uint32_t count, int mode, uint8_t flags, uint8_t expected,
                         Reply& reply);
  std::vector<uint8_t> ModePagesLocked(uint8_t pageCode, uint8_t pc, Reply& reply) const;
  void ModeSelectLocked(const uint8_t* params, size_t length, bool tenByte, Reply& reply);
  std::vector<uint8_t> TocLocked(const uint8_t* cdb, Reply& reply) const;

  const std::string m_cuePath;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  uint64_t m_releaseGeneration = 0;

  VirtualCdPersonality m_personality;
  std::shared_ptr<const VirtualCdDisc> m_disc;
  std::string m_loadError;

  // Drive state.
  bool m_trayOpen = false;
  bool m_medium = true;
  bool m_prevent = false;
  bool m_paused = false;
  bool m_unitAttention = false;
  uint32_t m_blockLength = 2048;
  uint8_t m_density = 0;
  unsigned m_speed = 0;
  std::vector<uint8_t> m_page01, m_page0D, m_page0E;
  std::vector<uint8_t> m_lastSense;  // of the last CHECK CONDITION, for REQUEST SENSE

  std::shared_ptr<VirtualCdFaultHook> m_faults;
  uint64_t m_readIndex = 0;

  std::vector<VirtualCdCommandRecord> m_log;
  size_t m_logStart = 0;  // m_log is a ring once full; the oldest record is here
  size_t m_counts[256] = {};
  size_t m_total = 0;
};

// One SCSI command at a time to a CD drive: a CDB, a data buffer and the full outcome (status,
// host and driver status, sense data, bytes moved). Real drives go through Linux SG_IO on
// /dev/sr*; virtual drives (disc images listed in TRACKWRIGHT_VIRTUAL_CD) through VirtualCdDrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct sg_io_hdr;

enum class ScsiDirection { None, In, Out };

// Why a command did not complete with a SCSI status of its own.
enum class ScsiTransportError {
  None,            // the device answered; `status` and `sense` tell the outcome
  InvalidRequest,  // CDB length not 6/10/12/16, or a data length without a buffer
  NotOpen,         // the device is not open
  System,          // the pass-through call itself failed; `systemError` holds errno
  Timeout,         // the command did not complete in time and was aborted
  Host,            // the host adapter reported an error (`hostStatus`)
  Driver,          // the driver reported an error (`driverStatus`)
};

namespace ScsiStatus {
constexpr uint8_t Good = 0x00;
constexpr uint8_t CheckCondition = 0x02;
constexpr uint8_t ConditionMet = 0x04;
constexpr uint8_t Busy = 0x08;
constexpr uint8_t ReservationConflict = 0x18;
constexpr uint8_t TaskSetFull = 0x28;
constexpr uint8_t TaskAborted = 0x40;
}  // namespace ScsiStatus

namespace SenseKey {
constexpr uint8_t NoSense = 0x0;
constexpr uint8_t RecoveredError = 0x1;
constexpr uint8_t NotReady = 0x2;
constexpr uint8_t MediumError = 0x3;
constexpr uint8_t HardwareError = 0x4;
constexpr uint8_t IllegalRequest = 0x5;
constexpr uint8_t UnitAttention = 0x6;
constexpr uint8_t DataProtect = 0x7;
constexpr uint8_t AbortedCommand = 0xB;
}  // namespace SenseKey

// Linux host byte (sg_io_hdr.host_status) values that the decoding distinguishes.
namespace ScsiHostStatus {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t NoConnect = 0x01;
constexpr uint8_t BusBusy = 0x02;
constexpr uint8_t TimeOut = 0x03;
constexpr uint8_t BadTarget = 0x04;
constexpr uint8_t Abort = 0x05;
constexpr uint8_t Error = 0x07;
constexpr uint8_t Reset = 0x08;
}  // namespace ScsiHostStatus

// Linux driver byte (sg_io_hdr.driver_status): low nibble the outcome, 0x08 = sense data present.
namespace ScsiDriverStatus {
constexpr uint8_t Ok = 0x00;
constexpr uint8_t Busy = 0x01;
constexpr uint8_t Soft = 0x02;
constexpr uint8_t Media = 0x03;
constexpr uint8_t Error = 0x04;
constexpr uint8_t Invalid = 0x05;
constexpr uint8_t Timeout = 0x06;
constexpr uint8_t Hard = 0x07;
constexpr uint8_t Sense = 0x08;
}  // namespace ScsiDriverStatus

struct ScsiSense {
  static constexpr size_t kMaxLength = 32;
  std::array<uint8_t, kMaxLength> bytes{};
  uint8_t length = 0;        // bytes of sense data received
  uint8_t responseCode = 0;  // 0x70/0x71 fixed format, 0x72/0x73 descriptor format
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
  bool informationValid = false;
  uint32_t information = 0;  // e.g. the LBA of a failed read (fixed format, when valid)

  bool Present() const { return length > 0; }
};

// Decodes fixed-format (0x70/0x71) and descriptor-format (0x72/0x73) sense data; a buffer of
// another response code keeps the bytes with key/ASC/ASCQ 0.
ScsiSense DecodeSense(const uint8_t* data, size_t length);

struct ScsiResult {
  ScsiTransportError transportError = ScsiTransportError::None;
  int systemError = 0;        // errno of a failed pass-through call
  uint8_t status = ScsiStatus::Good;
  uint8_t hostStatus = ScsiHostStatus::Ok;
  uint8_t driverStatus = ScsiDriverStatus::Ok;
  ScsiSense sense;
  size_t requested = 0;    // data length given with the command
  size_t transferred = 0;  // bytes really moved
  size_t residual = 0;     // requested - transferred
  unsigned durationMs = 0;

  bool Ok() const { return transportError == ScsiTransportError::None && status == ScsiStatus::Good; }
  bool IsCheckCondition() const {
    return transportError == ScsiTransportError::None && status == ScsiStatus::CheckCondition;
  }
  // "status 02, sense 5/24/00" and the like, for logs and test messages.
  std::string Describe() const;
};

struct ScsiIdentity {
  uint8_t deviceType = 0x1F;  // peripheral device type, 5 = CD/DVD
  bool removable = false;
  std::string vendor;    // INQUIRY bytes 8-15, trailing blanks removed
  std::string product;   // bytes 16-31
  std::string revision;  // bytes 32-35
  std::vector<uint8_t> inquiryData;  // the whole reply as received
};

// Reads standard INQUIRY data; nullopt when shorter than 36 bytes.
std::optional<ScsiIdentity> ParseInquiry(const uint8_t* data, size_t length);

class ScsiDevice {
public:
  // A time-out of 0 means this default, as with SG_IO.
  static constexpr unsigned kDefaultTimeoutMs = 60000;

  virtual ~ScsiDevice() = default;
  ScsiDevice() = default;
  ScsiDevice(const ScsiDevice&) = delete;
  ScsiDevice& operator=(const ScsiDevice&) = delete;

  // Sends one CDB (6, 10, 12 or 16 bytes). With direction In the device writes up to `length`
  // bytes into `data`, with Out it reads `length` bytes from it. Returns when the command has
  // completed or its time-out has passed; in both cases the device no longer uses the buffer.
  // Safe to call from several threads.
  virtual ScsiResult Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data,
                             size_t length, unsigned timeoutMs) = 0;

  // The device path ("/dev/sr0") or the image path of a virtual drive.
  virtual std::string Path() const = 0;

  // INQUIRY (96 bytes), asked on first use and kept; nullopt while INQUIRY fails.
  std::optional<ScsiIdentity> Identity();

private:
  std::mutex m_identityMutex;
  std::optional<ScsiIdentity> m_identity;
};

// Checks what every implementation rejects before sending: the CDB length and a buffer for a
// data transfer. A result with transport error InvalidRequest, or nullopt when acceptable.
std::optional<ScsiResult> ValidateScsiRequest(std::span<const uint8_t> cdb, ScsiDirection direction,
                                              const void* data, size_t length);

// Linux SG_IO on an opened /dev/srN.
class SgIoScsiDevice : public ScsiDevice {
public:
  // Opens the device (O_RDONLY | O_NONBLOCK); nullptr on failure with errno in *error.
  static std::unique_ptr<SgIoScsiDevice> Open(const std::string& devicePath, int* error = nullptr);
  ~SgIoScsiDevice() override;

  ScsiResult Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data,
                     size_t length, unsigned timeoutMs) override;
  std::string Path() const override { return m_path; }

private:
  SgIoScsiDevice(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
  std::string m_path;
  int m_fd = -1;
};

// Turns a completed SG_IO header (and the ioctl's return value and errno) into a result. The
// sense bytes are read from hdr.sbp (hdr.sb_len_wr of them, at most 32).
ScsiResult DecodeSgIoResult(const sg_io_hdr& hdr, int ioctlResult, int ioctlErrno);

// A CD drive the program can use.
struct CdDeviceDescriptor {
  enum class Kind { Real, Virtual };
  Kind kind = Kind::Real;
  std::string path;         // "/dev/sr0", or the CUE sheet of a virtual drive
  char letter = 0;          // 'D', 'E', ... in enumeration order
  std::string displayName;  // sysfs vendor and model with the path, or "Virtual CD (disc.cue)"
  // SCSI address: real drives as the kernel reports it (host:channel:target:lun); virtual drives
  // on the hosts after the highest real one, 8 targets per host, LUN 0.
  int host = 0;
  int channel = 0;
  int target = 0;
  int lun = 0;
};

// Real drives (/dev/srN whose sysfs device type is 5, in N order), then the virtual drives of
// TRACKWRIGHT_VIRTUAL_CD (image paths separated by ':', in that order); letters from 'D' on,
// drives beyond 'Z' are not listed.
std::vector<CdDeviceDescriptor> EnumerateCdDevices();

// The same over given folders and virtual list (for tests): `devDir` holds the srN nodes,
// `sysDir` the sysfs root ("/sys").
std::vector<CdDeviceDescriptor> EnumerateCdDevicesIn(const std::string& devDir,
                                                     const std::string& sysDir,
                                                     const std::string& virtualList);

// Opens the drive: SG_IO for a real one, a handle on the process-wide emulated drive of the image
// for a virtual one (every handle on one image shares the drive's state). nullptr on failure
// (errno in *error).
std::unique_ptr<ScsiDevice> OpenScsiDevice(const CdDeviceDescriptor& device, int* error = nullptr);

/*
 * Sends SCSI commands to a drive through the Linux SG_IO ioctl, turns the replies into plain
 * structs and lists the CD drives present. Execute has ValidateScsiRequest refuse malformed
 * requests, fills the kernel's header and passes it to DecodeSgIoResult, which sorts transport
 * failures from device answers and has DecodeSense read the sense bytes. Identity sits on top of
 * Execute and keeps the parsed INQUIRY reply under a mutex. Enumeration sends no commands: it
 * reads sysfs for real drives, then adds virtual ones from a colon-separated list.
 */
#include "platform/ScsiDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Each field is read only when the reply reaches that far, so a short reply leaves the rest at
// their defaults. Bytes past kMaxLength are dropped.
ScsiSense DecodeSense(const uint8_t* data, size_t length) {
  ScsiSense s;
  if (!data || length == 0) return s;
  s.length = static_cast<uint8_t>(std::min(length, ScsiSense::kMaxLength));
  std::memcpy(s.bytes.data(), data, s.length);
  s.responseCode = data[0] & 0x7F;
  // 0x70 and 0x71 are the fixed format (current and deferred errors). 0x72 and 0x73 are the
  // descriptor format, which moves key, ASC and ASCQ to bytes 1 to 3.
  if (s.responseCode == 0x70 || s.responseCode == 0x71) {
    if (s.length > 2) s.key = data[2] & 0x0F;
    if (s.length > 12) s.asc = data[12];
    if (s.length > 13) s.ascq = data[13];
    // The top bit of byte 0 says whether the information field counts. It is big-endian: 00 01 02
    // 03 gives 0x00010203.
    if ((data[0] & 0x80) && s.length >= 7) {
      s.informationValid = true;
      s.information = (uint32_t(data[3]) << 24) | (uint32_t(data[4]) << 16) |
                      (uint32_t(data[5]) << 8) | data[6];
    }
  } else if (s.responseCode == 0x72 || s.responseCode == 0x73) {
    if (s.length > 1) s.key = data[1] & 0x0F;
    if (s.length > 2) s.asc = data[2];
    if (s.length > 3) s.ascq = data[3];
    // Information descriptor (type 0) among the descriptors from byte 8.
    const size_t end = std::min<size_t>(s.length, s.length > 7 ? 8u + data[7] : 8u);
    // A descriptor's second byte counts the bytes after it, so the step is that plus 2 and is
    // never zero. An information descriptor takes 12 bytes and must lie wholly before end: with
    // byte 7 at 12, end is 20 and one at 8 just fits.
    for (size_t i = 8; i + 1 < end;) {
      const uint8_t type = data[i];
      const size_t len = size_t(data[i + 1]) + 2;
      if (type == 0x00 && i + 12 <= end && (data[i + 2] & 0x80)) {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = (v << 8) | data[i + 4 + k];
        s.informationValid = true;
        // Only the low 32 bits of the 64-bit value are kept.
        s.information = static_cast<uint32_t>(v);
      }
      i += len;
    }
  }
  return s;
}

// Status and sense are put into the text only when the transport worked; otherwise the transport
// error alone decides it.
std::string ScsiResult::Describe() const {
  char buf[160];
  switch (transportError) {
    case ScsiTransportError::None:
      if (sense.Present())
        std::snprintf(buf, sizeof buf, "status %02X, sense %X/%02X/%02X, %zu of %zu bytes", status,
                      sense.key, sense.asc, sense.ascq, transferred, requested);
      else
        std::snprintf(buf, sizeof buf, "status %02X, %zu of %zu bytes", status, transferred,
                      requested);
      return buf;
    case ScsiTransportError::InvalidRequest: return "invalid request";
    case ScsiTransportError::NotOpen: return "device not open";
    case ScsiTransportError::System:
      std::snprintf(buf, sizeof buf, "pass-through failed: %s", std::strerror(systemError));
      return buf;
    case ScsiTransportError::Timeout: return "timed out";
    case ScsiTransportError::Host:
      std::snprintf(buf, sizeof buf, "host status %02X", hostStatus);
      return buf;
    case ScsiTransportError::Driver:
      std::snprintf(buf, sizeof buf, "driver status %02X", driverStatus);
      return buf;
  }
  return "unknown";
}

// INQUIRY pads its texts with spaces at the end. The text stops at the first NUL, then loses
// trailing spaces; leading ones stay.
static std::string TrimmedField(const uint8_t* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), n);
  const auto zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  while (!s.empty() && (s.back() == ' ')) s.pop_back();
  return s;
}

std::optional<ScsiIdentity> ParseInquiry(const uint8_t* data, size_t length) {
  // The revision field ends at byte 36, so a shorter reply cannot fill every field and is refused
  // whole.
  if (!data || length < 36) return std::nullopt;
  ScsiIdentity id;
  id.deviceType = data[0] & 0x1F;
  id.removable = (data[1] & 0x80) != 0;
  id.vendor = TrimmedField(data + 8, 8);
  id.product = TrimmedField(data + 16, 16);
  id.revision = TrimmedField(data + 32, 4);
  id.inquiryData.assign(data, data + length);
  return id;
}

// The lock is held while the command runs, so a second caller waits and then gets the stored
// answer. A failure is not stored: the next call asks the drive again.
std::optional<ScsiIdentity> ScsiDevice::Identity() {
  std::lock_guard lock(m_identityMutex);
  if (m_identity) return m_identity;
  uint8_t reply[96] = {};
  const uint8_t cdb[6] = {0x12, 0, 0, 0, sizeof reply, 0};
  const ScsiResult r = Execute(cdb, ScsiDirection::In, reply, sizeof reply, 5000);
  if (!r.Ok()) return std::nullopt;
  // Parses only the bytes that arrived, not the zeros left in the rest of the buffer.
  m_identity = ParseInquiry(reply, r.transferred);
  return m_identity;
}

// Gives nullopt when the request may be sent, otherwise the finished error result. A null buffer
// is accepted when the length is 0 or no data moves.
std::optional<ScsiResult> ValidateScsiRequest(std::span<const uint8_t> cdb, ScsiDirection direction,
                                              const void* data, size_t length) {
  const size_t n = cdb.size();
  const bool badCdb = !(n == 6 || n == 10 || n == 12 || n == 16);
  const bool badBuffer = direction != ScsiDirection::None && length > 0 && data == nullptr;
  if (!badCdb && !badBuffer) return std::nullopt;
  ScsiResult r;
  r.transportError = ScsiTransportError::InvalidRequest;
  r.systemError = EINVAL;
  r.requested = direction == ScsiDirection::None ? 0 : length;
  r.residual = r.requested;
  return r;
}

// ---- SG_IO ------------------------------------------------------------------------------------

std::unique_ptr<SgIoScsiDevice> SgIoScsiDevice::Open(const std::string& devicePath, int* error) {
  // O_NONBLOCK lets a CD drive open with no disc in it.
  const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return nullptr;
  }
  if (error) *error = 0;
  return std::unique_ptr<SgIoScsiDevice>(new SgIoScsiDevice(devicePath, fd));
}

SgIoScsiDevice::~SgIoScsiDevice() {
  if (m_fd >= 0) ::close(m_fd);
}

ScsiResult SgIoScsiDevice::Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data,
                                   size_t length, unsigned timeoutMs) {
  if (auto invalid = ValidateScsiRequest(cdb, direction, data, length)) return *invalid;
  if (m_fd < 0) {
    ScsiResult r;
    r.transportError = ScsiTransportError::NotOpen;
    return r;
  }
  uint8_t cdbCopy[16];
  // Fits because validation let through 16 bytes at most.
  std::memcpy(cdbCopy, cdb.data(), cdb.size());
  uint8_t sense[ScsiSense::kMaxLength] = {};
  sg_io_hdr_t hdr{};
  hdr.interface_id = 'S';
  hdr.cmd_len = static_cast<unsigned char>(cdb.size());
  hdr.cmdp = cdbCopy;
  hdr.mx_sb_len = sizeof sense;
  hdr.sbp = sense;
  // A zero length goes out as a command without data, whatever the direction, and so reports 0
  // bytes requested.
  if (direction == ScsiDirection::None || length == 0) {
    hdr.dxfer_direction = SG_DXFER_NONE;
  } else {
    hdr.dxfer_direction = direction == ScsiDirection::In ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    hdr.dxfer_len = static_cast<unsigned>(length);
    hdr.dxferp = data;
  }
  hdr.timeout = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;
  int rc;
  do {
    rc = ::ioctl(m_fd, SG_IO, &hdr);
  } while (rc < 0 && errno == EINTR);
  return DecodeSgIoResult(hdr, rc, rc < 0 ? errno : 0);
}

ScsiResult DecodeSgIoResult(const sg_io_hdr& hdr, int ioctlResult, int ioctlErrno) {
  ScsiResult r;
  const bool hasData = hdr.dxfer_direction != SG_DXFER_NONE;
  r.requested = hasData ? hdr.dxfer_len : 0;
  // The header's output fields are not read when the ioctl itself failed; everything requested
  // counts as not transferred.
  if (ioctlResult < 0) {
    r.transportError = ScsiTransportError::System;
    r.systemError = ioctlErrno;
    r.residual = r.requested;
    return r;
  }
  r.status = hdr.status;
  r.hostStatus = static_cast<uint8_t>(hdr.host_status);
  r.driverStatus = static_cast<uint8_t>(hdr.driver_status);
  r.durationMs = hdr.duration;
  if (hdr.sb_len_wr > 0 && hdr.sbp) r.sense = DecodeSense(hdr.sbp, std::min<size_t>(hdr.sb_len_wr, hdr.mx_sb_len));
  // Clamped so that an odd residual cannot wrap the unsigned sizes: of 2048 requested, 48 left
  // gives 2000 transferred, and -1 counts as 0 left.
  const int resid = std::clamp<int>(hdr.resid, 0, static_cast<int>(r.requested));
  r.residual = static_cast<size_t>(resid);
  r.transferred = r.requested - r.residual;

  const uint8_t driverOutcome = r.driverStatus & 0x07;  // 0x08 only says that sense data came
  // Timeout is tested first, since a host timeout would otherwise come out as a plain host error.
  // A bad SCSI status alone is no transport error; callers find it in status and sense.
  if (r.hostStatus == ScsiHostStatus::TimeOut || driverOutcome == ScsiDriverStatus::Timeout) {
    r.transportError = ScsiTransportError::Timeout;
  } else if (r.hostStatus != ScsiHostStatus::Ok) {
    r.transportError = ScsiTransportError::Host;
  } else if (driverOutcome != ScsiDriverStatus::Ok) {
    r.transportError = ScsiTransportError::Driver;
  }
  return r;
}

// ---- Enumeration --------------------------------------------------------------------------------

static std::string ReadSmallFile(const fs::path& p) {
  // A file that cannot be opened reads as an empty text; only the first line is used.
  std::ifstream f(p);
  std::string s;
  std::getline(f, s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
    s.pop_back();
  return s;
}

static bool ParseAddress(const std::string& text, int* out) {
  int h, c, t, l;
  char tail;
  // The extra %c catches trailing text: "2:0:0:0" converts 4 items, "2:0:0:0x" converts 5 and is
  // refused. out is written only on success.
  if (std::sscanf(text.c_str(), "%d:%d:%d:%d%c", &h, &c, &t, &l, &tail) != 4) return false;
  out[0] = h, out[1] = c, out[2] = t, out[3] = l;
  return true;
}

// Real drives come first, then virtual ones, sharing the letters D to Z; entries beyond Z are left
// out.
std::vector<CdDeviceDescriptor> EnumerateCdDevicesIn(const std::string& devDir,
                                                     const std::string& sysDir,
                                                     const std::string& virtualList) {
  // Sorted by number, so that sr10 comes after sr2.
  std::vector<std::pair<unsigned long, std::string>> nodes;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(devDir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 3 || name.compare(0, 2, "sr") != 0) continue;
    if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    nodes.emplace_back(std::strtoul(name.c_str() + 2, nullptr, 10), name);
  }
  std::sort(nodes.begin(), nodes.end());

  std::vector<CdDeviceDescriptor> out;
  char letter = 'D';
  int nextHost = 0;
  for (const auto& [n, name] : nodes) {
    if (letter > 'Z') break;
    const fs::path dev = fs::path(sysDir) / "block" / name / "device";
    // Type 5 is the SCSI device type for CD and DVD drives. A skipped node uses up no letter.
    if (ReadSmallFile(dev / "type") != "5") continue;
    CdDeviceDescriptor d;
    d.kind = CdDeviceDescriptor::Kind::Real;
    d.path = (fs::path(devDir) / name).string();
    int addr[4];
    std::error_code lec;
    // The link normally ends in the address, as in "2:0:0:0". The resolved path is tried when it
    // does not; if that fails too, the address keeps its defaults.
    const fs::path target = fs::read_symlink(dev, lec);
    if (!lec && ParseAddress(target.filename().string(), addr)) {
      d.host = addr[0], d.channel = addr[1], d.target = addr[2], d.lun = addr[3];
    } else if (ParseAddress(fs::canonical(dev, lec).filename().string(), addr)) {
      d.host = addr[0], d.channel = addr[1], d.target = addr[2], d.lun = addr[3];
    }
    // Stays above every real host number, so virtual drives never share an address with a real
    // one.
    nextHost = std::max(nextHost, d.host + 1);
    std::string vendor = ReadSmallFile(dev / "vendor");
    std::string model = ReadSmallFile(dev / "model");
    std::string label = vendor;
    if (!model.empty()) label += (label.empty() ? "" : " ") + model;
    d.displayName = label.empty() ? d.path : label + " (" + d.path + ")";
    d.letter = letter++;
    out.push_back(std::move(d));
  }

  int index = 0;
  size_t pos = 0;
  // The <= lets the last piece through, as pos then passes the size and ends the loop. An empty
  // list gives one empty piece, which is skipped, as in "a::b".
  while (pos <= virtualList.size() && letter <= 'Z') {
    size_t colon = virtualList.find(':', pos);
    if (colon == std::string::npos) colon = virtualList.size();
    std::string path = virtualList.substr(pos, colon - pos);
    pos = colon + 1;
    if (path.empty()) continue;
    CdDeviceDescriptor d;
    d.kind = CdDeviceDescriptor::Kind::Virtual;
    d.path = path;
    d.displayName = "Virtual CD (" + fs::path(path).filename().string() + ")";
    // Eight targets per host: with nextHost 2, index 9 becomes host 3, target 1.
    d.host = nextHost + index / 8;
    d.target = index % 8;
    d.letter = letter++;
    ++index;
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<CdDeviceDescriptor> EnumerateCdDevices() {
  const char* v = std::getenv("TRACKWRIGHT_VIRTUAL_CD");
  return EnumerateCdDevicesIn("/dev", "/sys", v ? v : "");
}

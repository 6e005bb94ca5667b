/*
 * Emulates a SCSI CD drive on top of a disc image read from a CUE sheet. A handle passes a command
 * to the drive, which checks the request, may delay it or let it time out as the fault hook asks,
 * carries it out and logs the outcome. Command code collects data or an error in a Reply, which is
 * then turned into transferred bytes, status and sense data. Tray, medium, mode pages, pending
 * unit attention and last sense are shared by the handles of a drive and guarded by one mutex.
 * Methods ending in Locked, and Dispatch, expect it to be held already.
 */
#include "platform/VirtualCdDrive.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSector = VirtualCdDisc::kSectorBytes;

// Opcodes the emulation knows.
enum : uint8_t {
  kTestUnitReady = 0x00,
  kRequestSense = 0x03,
  kInquiry = 0x12,
  kModeSelect6 = 0x15,
  kModeSense6 = 0x1A,
  kStartStopUnit = 0x1B,
  kPreventAllow = 0x1E,
  kRead10 = 0x28,
  kReadToc = 0x43,
  kPauseResume = 0x4B,
  kModeSelect10 = 0x55,
  kModeSense10 = 0x5A,
  kRead12 = 0xA8,
  kReadCdMsf = 0xB9,
  kSetCdSpeed = 0xBB,
  kReadCd = 0xBE,
  kVendorD4 = 0xD4,
  kVendorD8 = 0xD8,
};

// Tells ReadSectorsLocked what makes up a sector: the parts chosen by the command's flag byte, the
// whole 2352 bytes, or a block of the length set through MODE SELECT.
enum ReadMode { kModeReadCd, kModeVendor, kModeBlock };

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void PutAddress(uint8_t* p, uint32_t lba, bool msf) {
  if (!msf) {
    PutBe32(p, lba);
    return;
  }
  // Minute, second and frame addresses run 150 sectors ahead of sector numbers. Sector 0 is
  // 0:02:00, and sector 10000 becomes 10150, which is 2:15:25.
  const uint32_t a = lba + 150;
  p[0] = 0;
  p[1] = uint8_t(a / 4500);
  p[2] = uint8_t((a / 75) % 60);
  p[3] = uint8_t(a % 75);
}

}  // namespace

// ---- Personalities ---------------------------------------------------------------------------------

std::vector<uint8_t> VirtualCdPersonality::DefaultPage01() {
  // The second byte of a mode page counts the bytes after it, here 10 of 12, so it has to change
  // together with the page's size.
  return {0x01, 0x0A, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
}
std::vector<uint8_t> VirtualCdPersonality::DefaultPage0D() {
  return {0x0D, 0x06, 0x00, 0x0D, 0x00, 0x3C, 0x00, 0x4B};
}
std::vector<uint8_t> VirtualCdPersonality::DefaultPage0E() {
  return {0x0E, 0x0E, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x01, 0xFF, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00};
}
std::vector<uint8_t> VirtualCdPersonality::DefaultPage2A() {
  std::vector<uint8_t> p(26, 0);
  p[0] = 0x2A;
  p[1] = 0x18;
  p[2] = 0x07;  // reads CD-R, CD-RW, method 2
  p[4] = 0x71;  // audio play, mode 2 form 1 and 2, multi-session
  p[5] = 0x03;  // CD-DA commands, CD-DA stream accurate
  p[6] = 0x29;  // lock, eject, tray loading
  p[7] = 0x03;  // separate volume and mute
  // Bytes 8 and 9 are also read back as the starting speed and as the upper limit for SET CD
  // SPEED.
  PutBe16(&p[8], 7056);  // 40x
  PutBe16(&p[10], 256);
  PutBe16(&p[12], 2048);
  // ModePagesLocked replaces this with the present speed when current values are asked for.
  PutBe16(&p[14], 7056);
  return p;
}

VirtualCdPersonality VirtualCdPersonality::Generic() { return {}; }

// With readCd off, both READ CD opcodes are answered as unknown, and MODE SELECT refuses 2352-byte
// blocks. That leaves opcode 0xD8 for reading whole sectors.
VirtualCdPersonality VirtualCdPersonality::VendorD8() {
  VirtualCdPersonality p;
  p.product = "VIRTUAL CD D8";
  p.readCd = false;
  p.rawBlockLength = false;
  p.vendorReadD8 = true;
  return p;
}

// Like VendorD8, but the opcode is 0xD4, a ten-byte command with a 16-bit sector count.
VirtualCdPersonality VirtualCdPersonality::VendorD4() {
  VirtualCdPersonality p;
  p.product = "VIRTUAL CD D4";
  p.readCd = false;
  p.rawBlockLength = false;
  p.vendorReadD4 = true;
  return p;
}

// READ CD is refused here too, but rawBlockLength stays at its default. MODE SELECT accepts page
// 0x23 without storing it.
VirtualCdPersonality VirtualCdPersonality::Legacy() {
  VirtualCdPersonality p;
  p.product = "VIRTUAL CD LEGACY";
  p.readCd = false;
  p.vendorModePages = {0x23};
  return p;
}

// ---- The drive -------------------------------------------------------------------------------------

struct VirtualCdDrive::Reply {
  // Command code fills these fields and leaves the caller's buffer alone; the end of Dispatch acts
  // on them. check and data may both be set, as when a read fails after some good sectors.
  bool check = false;
  uint8_t key = 0, asc = 0, ascq = 0;
  bool informationValid = false;
  uint32_t information = 0;
  bool hostError = false;      // the data phase could not be carried out
  std::vector<uint8_t> data;   // data-in bytes the drive sends
  size_t capacity = 0;         // the caller's buffer (a read need not make more than fits)
  bool leaveBuffer = false;    // report the transfer without writing the buffer
  size_t dataOut = 0;          // data-out bytes taken

  void Fail(uint8_t k, uint8_t a, uint8_t q) {
    check = true;
    key = k, asc = a, ascq = q;
  }
};

namespace {

// Holds no drive state of its own, so handles of one drive see each other's changes. The shared
// pointer keeps the drive alive as long as a handle exists.
class VirtualCdHandle : public ScsiDevice {
public:
  explicit VirtualCdHandle(std::shared_ptr<VirtualCdDrive> drive) : m_drive(std::move(drive)) {}
  ScsiResult Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data, size_t length,
                     unsigned timeoutMs) override {
    return m_drive->Execute(cdb, direction, data, length, timeoutMs);
  }
  std::string Path() const override { return m_drive->Path(); }

private:
  std::shared_ptr<VirtualCdDrive> m_drive;
};

// Builds 18 bytes of fixed-format sense. 0x70 marks a current error, the top bit in 0xF0 declares
// bytes 3 to 6 valid, and byte 7 counts what follows it: 18 - 8 = 10.
std::vector<uint8_t> FixedSense(uint8_t key, uint8_t asc, uint8_t ascq, bool infoValid, uint32_t info) {
  std::vector<uint8_t> s(18, 0);
  s[0] = infoValid ? 0xF0 : 0x70;
  s[2] = key;
  PutBe32(&s[3], info);
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

}  // namespace

VirtualCdDrive::VirtualCdDrive(std::string cuePath, VirtualCdPersonality personality)
    : m_cuePath(std::move(cuePath)), m_personality(std::move(personality)) {
  std::lock_guard lock(m_mutex);
  // An image that fails to load does not stop construction: the reason is kept for LoadError, and
  // the drive answers as if it had no medium.
  LoadImageLocked(m_cuePath);
  ResetModeStateLocked();
}

VirtualCdDrive::~VirtualCdDrive() = default;

// Gives one shared drive per image, so different spellings of a path that resolve to the same file
// meet in the same state. The registry's own reference keeps the drive after its last handle is
// gone.
std::shared_ptr<VirtualCdDrive> VirtualCdDrive::ForImage(const std::string& cuePath) {
  static std::mutex registryMutex;
  static std::map<std::string, std::shared_ptr<VirtualCdDrive>> registry;
  std::error_code ec;
  fs::path key = fs::weakly_canonical(fs::absolute(cuePath, ec), ec);
  // When the path cannot be resolved, the key is only tidied as text, without following symbolic
  // links.
  if (ec) key = fs::path(cuePath).lexically_normal();
  std::lock_guard lock(registryMutex);
  auto& slot = registry[key.string()];
  // The registry stays locked while the drive is built, so two threads asking for a new image get
  // the same one.
  if (!slot) slot = std::make_shared<VirtualCdDrive>(cuePath);
  return slot;
}

std::unique_ptr<ScsiDevice> VirtualCdDrive::OpenHandle() {
  auto self = weak_from_this().lock();
  if (!self) return nullptr;  // only a drive owned by a shared_ptr hands out handles
  return std::make_unique<VirtualCdHandle>(std::move(self));
}

void VirtualCdDrive::LoadImageLocked(const std::string& cuePath) {
  std::string error;
  std::shared_ptr<const VirtualCdDisc> disc = VirtualCdDisc::Load(cuePath, &error);
  // Discs handed out earlier by Disc() stay valid, since their holders share ownership.
  m_disc = disc;
  m_loadError = disc ? std::string() : error;
}

// MODE SELECT writes to these copies, so the personality still holds the defaults that MODE SENSE
// can report. Page 2A has no copy because it cannot be selected.
void VirtualCdDrive::ResetModeStateLocked() {
  m_page01 = m_personality.page01;
  m_page0D = m_personality.page0D;
  m_page0E = m_personality.page0E;
  m_blockLength = 2048;
  m_density = 0;
  const auto& p2a = m_personality.page2A;
  m_speed = p2a.size() >= 10 ? Be16(&p2a[8]) : 7056;
}

std::shared_ptr<const VirtualCdDisc> VirtualCdDrive::Disc() const {
  std::lock_guard lock(m_mutex);
  return m_disc;
}
std::string VirtualCdDrive::LoadError() const {
  std::lock_guard lock(m_mutex);
  return m_loadError;
}
VirtualCdPersonality VirtualCdDrive::Personality() const {
  std::lock_guard lock(m_mutex);
  return m_personality;
}
void VirtualCdDrive::SetPersonality(const VirtualCdPersonality& personality) {
  std::lock_guard lock(m_mutex);
  m_personality = personality;
  // Mode pages and speed derive from the personality, so earlier MODE SELECT and speed settings
  // are dropped.
  ResetModeStateLocked();
}
uint32_t VirtualCdDrive::BlockLength() const {
  std::lock_guard lock(m_mutex);
  return m_blockLength;
}
uint8_t VirtualCdDrive::DensityCode() const {
  std::lock_guard lock(m_mutex);
  return m_density;
}
unsigned VirtualCdDrive::ReadSpeedKBs() const {
  std::lock_guard lock(m_mutex);
  return m_speed;
}
bool VirtualCdDrive::RemovalPrevented() const {
  std::lock_guard lock(m_mutex);
  return m_prevent;
}
bool VirtualCdDrive::TrayOpen() const {
  std::lock_guard lock(m_mutex);
  return m_trayOpen;
}
bool VirtualCdDrive::MediumPresent() const {
  std::lock_guard lock(m_mutex);
  return m_medium;
}
bool VirtualCdDrive::Paused() const {
  std::lock_guard lock(m_mutex);
  return m_paused;
}

void VirtualCdDrive::Reset() {
  {
    std::lock_guard lock(m_mutex);
    // Goes back to the image given at construction: ChangeDisc leaves m_cuePath as it was.
    LoadImageLocked(m_cuePath);
    ResetModeStateLocked();
    m_trayOpen = false;
    m_medium = true;
    m_prevent = false;
    m_paused = false;
    m_unitAttention = false;
    m_lastSense.clear();
    m_readIndex = 0;
  }
  // ClearCommandLog, FaultHook and ReleaseStalledCommands take m_mutex themselves, so the block
  // above has to release it first.
  ClearCommandLog();
  if (std::shared_ptr<VirtualCdFaultHook> hook = FaultHook()) hook->Clear();
  ReleaseStalledCommands();
}

void VirtualCdDrive::SetMediumPresent(bool present) {
  std::lock_guard lock(m_mutex);
  // A disc that appears in a closed drive is announced by a unit attention. With the tray open,
  // the announcement is left to the closing of the tray.
  if (present && !m_medium && !m_trayOpen) m_unitAttention = true;
  m_medium = present;
}

void VirtualCdDrive::SetTrayOpen(bool open) {
  std::lock_guard lock(m_mutex);
  // Closing a tray that was open, with a medium in it, counts as a medium change; closing it again
  // does not.
  if (!open && m_trayOpen && m_medium) m_unitAttention = true;
  m_trayOpen = open;
  if (open) m_paused = false;
}

void VirtualCdDrive::ChangeDisc(const std::string& cuePath) {
  std::lock_guard lock(m_mutex);
  LoadImageLocked(cuePath);
  m_medium = true;
  m_trayOpen = false;
  m_paused = false;
  m_unitAttention = true;
}

void VirtualCdDrive::RaiseUnitAttention() {
  std::lock_guard lock(m_mutex);
  m_unitAttention = true;
}

void VirtualCdDrive::SetFaultHook(std::shared_ptr<VirtualCdFaultHook> hook) {
  {
    std::lock_guard lock(m_mutex);
    m_faults = std::move(hook);
  }
  // Commands held up on the old hook's orders are let go, so they do not wait out a stall nobody
  // manages any more.
  ReleaseStalledCommands();
}

std::shared_ptr<VirtualCdFaultHook> VirtualCdDrive::FaultHook() const {
  std::lock_guard lock(m_mutex);
  return m_faults;
}

void VirtualCdDrive::ReleaseStalledCommands() {
  {
    std::lock_guard lock(m_mutex);
    // A waiting command compares this with the value it saw at its start. One step therefore frees
    // the commands waiting now, and later stalls are unaffected without any flag to reset.
    ++m_releaseGeneration;
  }
  m_wake.notify_all();
}

std::vector<VirtualCdCommandRecord> VirtualCdDrive::CommandLog() const {
  std::lock_guard lock(m_mutex);
  // Once full, the log is a ring whose oldest entry is at m_logStart. With four slots and a start
  // of 1, the order is 1, 2, 3, 0. Before that the start is 0 and the second insert adds nothing.
  std::vector<VirtualCdCommandRecord> out(m_log.begin() + long(m_logStart), m_log.end());
  out.insert(out.end(), m_log.begin(), m_log.begin() + long(m_logStart));
  return out;
}
// Counts go on past the log's limit, so they can exceed the number of records returned by
// CommandLog.
size_t VirtualCdDrive::CommandCount(int opcode) const {
  std::lock_guard lock(m_mutex);
  if (opcode == kAnyOpcode) return m_total;
  return opcode >= 0 && opcode < 256 ? m_counts[opcode] : 0;
}
uint64_t VirtualCdDrive::ReadCount() const {
  std::lock_guard lock(m_mutex);
  return m_readIndex;
}
void VirtualCdDrive::ClearCommandLog() {
  std::lock_guard lock(m_mutex);
  m_log.clear();
  m_logStart = 0;
  std::fill(std::begin(m_counts), std::end(m_counts), 0);
  m_total = 0;
}

ScsiResult VirtualCdDrive::Execute(std::span<const uint8_t> cdb, ScsiDirection direction, void* data,
                                   size_t length, unsigned timeoutMs) {
  // A request refused here does not reach the drive: it is not logged or counted, and a pending
  // unit attention stays.
  if (auto invalid = ValidateScsiRequest(cdb, direction, data, length)) return *invalid;
  const auto started = std::chrono::steady_clock::now();
  const unsigned timeout = timeoutMs ? timeoutMs : kDefaultTimeoutMs;
  const int opcode = cdb[0];
  ScsiResult result;
  result.requested = direction == ScsiDirection::None ? 0 : length;

  std::unique_lock lock(m_mutex);
  // The hook is called with m_mutex held, so other users of the drive wait until it has answered.
  const VirtualCdFaultHook::Stall stall = m_faults ? m_faults->BeforeCommand(opcode)
                                                   : VirtualCdFaultHook::Stall{};
  const bool hang = stall.hang;
  const unsigned delay = stall.delayMs;
  bool timedOut = false;
  if (hang || delay) {
    const uint64_t generation = m_releaseGeneration;
    const unsigned waitMs = hang ? timeout : std::min(delay, timeout);
    // Waiting gives up the mutex, so other threads can run commands or call
    // ReleaseStalledCommands. The result is false when the time ran out without a release.
    const bool released = m_wake.wait_until(lock, started + std::chrono::milliseconds(waitMs),
                                            [&] { return m_releaseGeneration != generation; });
    // A plain delay also ends without a release, yet the command then runs. With a timeout of 300
    // ms, a delay of 200 runs late and one of 500 times out after 300.
    timedOut = !released && (hang || delay >= timeout);
  }
  if (timedOut) {
    // The host gave up on the command and aborted it; nothing was transferred.
    result.transportError = ScsiTransportError::Timeout;
    result.hostStatus = ScsiHostStatus::TimeOut;
    result.residual = result.requested;
  } else {
    Dispatch(cdb.data(), cdb.size(), direction, data, length, result);
  }
  result.durationMs = static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  // Keeps the timeout as the caller passed it, so 0 is recorded as 0 and not as the default.
  VirtualCdCommandRecord record{std::vector<uint8_t>(cdb.begin(), cdb.end()), direction, length, timeoutMs, result};
  if (m_log.size() < kLogLimit) {
    m_log.push_back(std::move(record));
  } else {
    // The log is full: the newest record replaces the oldest, and the start moves on by one.
    m_log[m_logStart] = std::move(record);
    m_logStart = (m_logStart + 1) % kLogLimit;
  }
  ++m_counts[opcode];
  ++m_total;
  return result;
}

// The tray is tested first, so an open tray is reported as such even with a disc in it. The second
// error covers both an absent medium and an image that failed to load.
bool VirtualCdDrive::CheckReadyLocked(Reply& reply) {
  if (m_trayOpen) {
    reply.Fail(SenseKey::NotReady, 0x3A, 0x02);
    return false;
  }
  if (!m_medium || !m_disc) {
    reply.Fail(SenseKey::NotReady, 0x3A, 0x01);
    return false;
  }
  return true;
}

// Works in fixed stages: command length, unit attention, the command itself, data transfer, then
// status and sense. Needs m_mutex held and at least one byte in cdb.
void VirtualCdDrive::Dispatch(const uint8_t* cdb, size_t cdbLength, ScsiDirection direction, void* data,
                              size_t length, ScsiResult& result) {
  const uint8_t op = cdb[0];
  Reply reply;
  reply.capacity = direction == ScsiDirection::In ? length : 0;

  // Stays 0 for unknown opcodes and for those the personality lacks, and both are then refused as
  // an invalid opcode.
  size_t needed = 0;
  switch (op) {
    case kTestUnitReady: case kRequestSense: case kInquiry: case kModeSelect6: case kModeSense6:
    case kStartStopUnit: case kPreventAllow:
      needed = 6;
      break;
    case kRead10: case kReadToc: case kPauseResume: case kModeSelect10: case kModeSense10:
      needed = 10;
      break;
    case kRead12: case kSetCdSpeed:
      needed = 12;
      break;
    case kReadCd: case kReadCdMsf:
      needed = m_personality.readCd ? 12 : 0;
      break;
    case kVendorD8:
      needed = m_personality.vendorReadD8 ? 12 : 0;
      break;
    case kVendorD4:
      needed = m_personality.vendorReadD4 ? 10 : 0;
      break;
    default:
      break;
  }

  const bool senseCommand = op == kRequestSense;
  // Tested before the opcode and length, so a pending medium change refuses the next command
  // without running it, and clearing the flag makes that happen once. INQUIRY passes and leaves it
  // pending; REQUEST SENSE delivers it as data.
  if (m_unitAttention && op != kInquiry && !senseCommand) {
    m_unitAttention = false;
    reply.Fail(SenseKey::UnitAttention, 0x28, 0x00);
  } else if (needed == 0) {
    reply.Fail(SenseKey::IllegalRequest, 0x20, 0x00);
  } else if (cdbLength < needed) {
    reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
  } else {
    switch (op) {
      case kTestUnitReady:
        CheckReadyLocked(reply);
        break;

      case kRequestSense: {
        std::vector<uint8_t> s;
        // The order matters: a pending medium change first, then the sense of the last failed
        // command, and the drive's present state when neither exists.
        if (m_unitAttention) {
          m_unitAttention = false;
          s = FixedSense(SenseKey::UnitAttention, 0x28, 0x00, false, 0);
        } else if (!m_lastSense.empty()) {
          s = m_lastSense;
        } else if (m_trayOpen) {
          s = FixedSense(SenseKey::NotReady, 0x3A, 0x02, false, 0);
        } else if (!m_medium || !m_disc) {
          s = FixedSense(SenseKey::NotReady, 0x3A, 0x01, false, 0);
        } else {
          s = FixedSense(SenseKey::NoSense, 0, 0, false, 0);
        }
        // The host's allocation length can only shorten the answer. Zero sends nothing and is not
        // an error.
        s.resize(std::min<size_t>(s.size(), cdb[4]));
        reply.data = std::move(s);
        break;
      }

      case kInquiry: {
        if ((cdb[1] & 0x01) || cdb[2] != 0) {
          reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
          break;
        }
        std::vector<uint8_t> d(96, 0);
        d[0] = 0x05;  // CD/DVD device
        d[1] = 0x80;  // removable
        d[2] = 0x00;
        d[3] = 0x02;  // response data format
        // Counts the bytes after this one, 96 - 5 = 91. It is set before the cut below, so a host
        // with a short buffer still learns the full length.
        d[4] = uint8_t(d.size() - 5);
        auto put = [&](size_t at, size_t n, const std::string& s) {
          // Short texts are padded with spaces, and longer ones are cut to the field.
          for (size_t i = 0; i < n; ++i) d[at + i] = i < s.size() ? uint8_t(s[i]) : uint8_t(' ');
        };
        put(8, 8, m_personality.vendor);
        put(16, 16, m_personality.product);
        put(32, 4, m_personality.revision);
        put(36, 20, m_personality.vendorSpecific);
        d.resize(std::min<size_t>(d.size(), Be16(cdb + 3)));
        reply.data = std::move(d);
        break;
      }

      case kModeSense6:
      case kModeSense10: {
        const bool ten = op == kModeSense10;
        const bool dbd = cdb[1] & 0x08;
        if (cdb[3] != 0) {  // no subpages
          reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
          break;
        }
        // The low six bits choose the page and the top two the kind of values: 0x4E asks for the
        // changeable mask of page 0x0E.
        std::vector<uint8_t> pages = ModePagesLocked(cdb[2] & 0x3F, cdb[2] >> 6, reply);
        if (reply.check) break;
        const size_t header = ten ? 8 : 4;
        const size_t bd = dbd ? 0 : 8;
        std::vector<uint8_t> d(header + bd, 0);
        if (ten) PutBe16(&d[6], uint32_t(bd));
        else d[3] = uint8_t(bd);
        if (bd) {
          d[header] = m_density;
          // The block length takes three bytes, high byte first: 2352 is stored as 00 09 30.
          d[header + 5] = uint8_t(m_blockLength >> 16);
          d[header + 6] = uint8_t(m_blockLength >> 8);
          d[header + 7] = uint8_t(m_blockLength);
        }
        d.insert(d.end(), pages.begin(), pages.end());
        // The length does not count its own field and is written before the cut to the allocation
        // length. Page 0x0E at its default size, with a block descriptor, makes 8 + 8 + 16 = 32
        // bytes and a value of 30.
        if (ten) PutBe16(&d[0], uint32_t(d.size() - 2));
        else d[0] = uint8_t(std::min<size_t>(d.size() - 1, 255));
        d.resize(std::min<size_t>(d.size(), ten ? Be16(cdb + 7) : cdb[4]));
        reply.data = std::move(d);
        break;
      }

      case kModeSelect6:
      case kModeSelect10: {
        const bool ten = op == kModeSelect10;
        if (cdb[1] & 0x01) {  // saving pages is not supported
          reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
          break;
        }
        const size_t paramLength = ten ? Be16(cdb + 7) : cdb[4];
        // An empty parameter list is valid and changes nothing.
        if (paramLength == 0) break;
        // A wrong direction or a short buffer is a fault on the host's side, so it gives a
        // transport error without sense data, and no mode value changes.
        if (direction != ScsiDirection::Out || length < paramLength) {
          reply.hostError = true;
          break;
        }
        reply.dataOut = paramLength;
        ModeSelectLocked(static_cast<const uint8_t*>(data), paramLength, ten, reply);
        break;
      }

      case kStartStopUnit: {
        const bool loej = cdb[4] & 0x02, start = cdb[4] & 0x01;
        // Without the load/eject bit the tray is not involved, and the command succeeds without
        // effect.
        if (!loej) break;
        if (!start) {
          if (m_prevent) {
            reply.Fail(SenseKey::IllegalRequest, 0x53, 0x02);
            break;
          }
          m_trayOpen = true;
          m_paused = false;
        } else if (m_trayOpen) {
          m_trayOpen = false;
          // As with SetTrayOpen, a disc that is loaded again is reported as a medium change.
          if (m_medium && m_disc) m_unitAttention = true;
        }
        break;
      }

      case kPreventAllow:
        m_prevent = cdb[4] & 0x01;
        break;

      case kPauseResume:
        // Bit 0 set means resume, clear means pause.
        if (CheckReadyLocked(reply)) m_paused = !(cdb[8] & 0x01);
        break;

      case kSetCdSpeed: {
        const auto& p2a = m_personality.page2A;
        const unsigned maxSpeed = p2a.size() >= 10 ? Be16(&p2a[8]) : 7056;
        unsigned speed = Be16(cdb + 2);
        // 0xFFFF asks for the top speed, and higher requests are lowered to it. The line below
        // raises slow ones to single speed, so 100 becomes 176.
        if (speed == 0xFFFF || speed > maxSpeed) speed = maxSpeed;
        m_speed = std::max(speed, 176u);
        break;
      }

      case kReadToc:
        if (CheckReadyLocked(reply)) {
          std::vector<uint8_t> d = TocLocked(cdb, reply);
          if (!reply.check) {
            // Cut after TocLocked has written the length field, which therefore still gives the
            // full size.
            d.resize(std::min<size_t>(d.size(), Be16(cdb + 7)));
            reply.data = std::move(d);
          }
        }
        break;

      case kReadCd: {
        const uint8_t expected = (cdb[1] >> 2) & 0x07;
        if (cdb[10] & 0x07) {  // no sub-channel data
          reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
          break;
        }
        ReadSectorsLocked(Be32(cdb + 2), Be24(cdb + 6), kModeReadCd, cdb[9], expected, reply);
        break;
      }
      case kReadCdMsf: {
        const uint8_t expected = (cdb[1] >> 2) & 0x07;
        // 0:02:00 is sector 0, hence the 150. The end is exclusive, so 0:02:00 to 0:03:00 reads 75
        // sectors. Signed arithmetic lets a start before 0:02:00 come out negative and be refused
        // below.
        const int64_t start = (int64_t(cdb[3]) * 60 + cdb[4]) * 75 + cdb[5] - 150;
        const int64_t end = (int64_t(cdb[6]) * 60 + cdb[7]) * 75 + cdb[8] - 150;
        if (cdb[4] >= 60 || cdb[5] >= 75 || cdb[7] >= 60 || cdb[8] >= 75 || end < start || (cdb[10] & 0x07)) {
          reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
        } else if (start < 0) {
          reply.Fail(SenseKey::IllegalRequest, 0x21, 0x00);
        } else {
          ReadSectorsLocked(uint32_t(start), uint32_t(end - start), kModeReadCd, cdb[9], expected, reply);
        }
        break;
      }
      case kRead10:
        ReadSectorsLocked(Be32(cdb + 2), Be16(cdb + 7), kModeBlock, 0, 0, reply);
        break;
      case kRead12:
        ReadSectorsLocked(Be32(cdb + 2), Be32(cdb + 6), kModeBlock, 0, 0, reply);
        break;
      case kVendorD8:
        if (cdb[10] != 0) reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);  // no subcode
        else ReadSectorsLocked(Be32(cdb + 2), Be32(cdb + 6), kModeVendor, 0, 0, reply);
        break;
      case kVendorD4:
        ReadSectorsLocked(Be32(cdb + 2), Be16(cdb + 7), kModeVendor, 0, 0, reply);
        break;
    }
  }

  // Data phase.
  size_t sent = reply.data.size();
  if (sent > 0) {
    // A transfer shortened by the hook sets no error of its own; the bytes not sent show up in the
    // residual.
    if (m_faults) sent = std::min(sent, m_faults->TransferLimit(op));
    if (direction != ScsiDirection::In) {
      reply.hostError = true;
      sent = 0;
    } else if (sent > length) {
      reply.hostError = true;  // overrun: the buffer is smaller than what the drive sends
      sent = length;
    }
    if (sent && !reply.leaveBuffer) std::memcpy(data, reply.data.data(), sent);
    result.transferred = sent;
  } else if (reply.dataOut) {
    result.transferred = reply.dataOut;
  }
  // The inner minimum keeps the unsigned subtraction from wrapping.
  result.residual = result.requested - std::min(result.requested, result.transferred);

  if (reply.hostError) {
    result.transportError = ScsiTransportError::Host;
    result.hostStatus = ScsiHostStatus::Error;
  }
  // Comes after the data phase, so a partly failed read delivers its good sectors together with
  // CHECK CONDITION.
  if (reply.check) {
    const auto sense = FixedSense(reply.key, reply.asc, reply.ascq, reply.informationValid, reply.information);
    result.status = ScsiStatus::CheckCondition;
    result.driverStatus = ScsiDriverStatus::Sense;
    result.sense = DecodeSense(sense.data(), sense.size());
    // A REQUEST SENSE that is itself refused must not overwrite the sense it was meant to fetch.
    if (!senseCommand) m_lastSense = sense;
  } else {
    m_lastSense.clear();  // REQUEST SENSE hands the sense over once; any other command drops it
  }
}

std::vector<uint8_t> VirtualCdDrive::ModePagesLocked(uint8_t pageCode, uint8_t pc, Reply& reply) const {
  // pc selects current values (0), the changeable mask (1), defaults (2) or saved values (3);
  // nothing is saved, so the last is refused.
  if (pc == 3) {
    reply.Fail(SenseKey::IllegalRequest, 0x39, 0x00);
    return {};
  }
  std::vector<uint8_t> page2A = m_personality.page2A;
  // The current form of page 2A is put together here from the tray lock and the speed. A
  // personality may supply a shorter page, hence the size tests.
  if (page2A.size() >= 7) page2A[6] = uint8_t((page2A[6] & ~0x02) | (m_prevent ? 0x02 : 0x00));
  if (page2A.size() >= 16) PutBe16(&page2A[14], m_speed);
  struct Entry {
    uint8_t code;
    const std::vector<uint8_t>* current;
    const std::vector<uint8_t>* defaults;
  } entries[] = {
      {0x01, &m_page01, &m_personality.page01},
      {0x0D, &m_page0D, &m_personality.page0D},
      {0x0E, &m_page0E, &m_personality.page0E},
      {0x2A, &page2A, &m_personality.page2A},
  };
  std::vector<uint8_t> out;
  bool found = false;
  for (const Entry& e : entries) {
    if (pageCode != 0x3F && pageCode != e.code) continue;
    // An empty page is one this drive does not have. Asking for it by code ends in an error, while
    // 0x3F, which asks for every page, passes over it.
    if (e.current->empty()) continue;
    found = true;
    std::vector<uint8_t> p = pc == 2 ? *e.defaults : *e.current;
    if (pc == 1) {  // changeable values
      // In the mask, set bits mark what the host may change. Page code and length are kept, so a
      // page that is not empty must have at least these two bytes.
      std::fill(p.begin() + 2, p.end(), 0);
      if (e.code == 0x01 && p.size() > 3) p[3] = 0xFF;
      // Marks the odd bytes from 9 on, which are 9, 11, 13 and 15 in a 16-byte page.
      if (e.code == 0x0E)
        for (size_t i = 9; i < p.size(); i += 2) p[i] = 0xFF;
    }
    out.insert(out.end(), p.begin(), p.end());
  }
  if (!found) reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
  return out;
}

// Reads a header, an optional 8-byte block descriptor and then mode pages. New values stay in
// locals until the whole list has been checked, so a refused list leaves the drive as it was.
void VirtualCdDrive::ModeSelectLocked(const uint8_t* p, size_t length, bool ten, Reply& reply) {
  const size_t header = ten ? 8 : 4;
  if (length < header) {
    reply.Fail(SenseKey::IllegalRequest, 0x1A, 0x00);
    return;
  }
  const size_t bd = ten ? Be16(p + 6) : p[3];
  if (bd != 0 && bd != 8) {
    reply.Fail(SenseKey::IllegalRequest, 0x26, 0x00);
    return;
  }
  if (header + bd > length) {
    reply.Fail(SenseKey::IllegalRequest, 0x1A, 0x00);
    return;
  }
  uint32_t blockLength = m_blockLength;
  uint8_t density = m_density;
  if (bd == 8) {
    density = p[header];
    blockLength = Be24(p + header + 5);
    // 2352 is accepted only if the personality allows raw blocks; it makes READ(10) and READ(12)
    // return whole sectors, audio included.
    if (blockLength != 2048 && !(blockLength == kSector && m_personality.rawBlockLength)) {
      reply.Fail(SenseKey::IllegalRequest, 0x26, 0x00);
      return;
    }
  }
  // Check every page before any takes effect.
  std::vector<std::pair<std::vector<uint8_t>*, std::vector<uint8_t>>> updates;
  size_t off = header + bd;
  while (off < length) {
    // The first test makes sure the page's length byte exists before the second one reads it; the
    // second requires the whole page to lie within the list.
    if (length - off < 2 || off + 2 + p[off + 1] > length) {
      reply.Fail(SenseKey::IllegalRequest, 0x1A, 0x00);
      return;
    }
    const uint8_t code = p[off] & 0x3F;
    const size_t pageLength = size_t(p[off + 1]) + 2;
    std::vector<uint8_t>* target = nullptr;
    if (code == 0x01) target = &m_page01;
    else if (code == 0x0D) target = &m_page0D;
    else if (code == 0x0E) target = &m_page0E;
    // Listed vendor pages are accepted and stepped over; nothing from them is stored.
    const bool vendor = std::find(m_personality.vendorModePages.begin(), m_personality.vendorModePages.end(),
                                  code) != m_personality.vendorModePages.end();
    if (target && !target->empty()) {
      // A shorter page is allowed and changes just its leading bytes. A longer one would write
      // past the end of the stored page in the final copy.
      if (pageLength > target->size()) {
        reply.Fail(SenseKey::IllegalRequest, 0x26, 0x00);
        return;
      }
      updates.emplace_back(target, std::vector<uint8_t>(p + off + 2, p + off + pageLength));
    } else if (code != 0x00 && !vendor) {  // page 0 carries no page format: nothing to change
      reply.Fail(SenseKey::IllegalRequest, 0x26, 0x00);
      return;
    }
    off += pageLength;
  }
  m_blockLength = blockLength;
  m_density = density;
  // Copying starts behind the stored code and length, which stay as they are. If a page occurs
  // twice in the list, the later one wins.
  for (auto& [target, bytes] : updates) std::copy(bytes.begin(), bytes.end(), target->begin() + 2);
}

// The caller must have passed CheckReadyLocked, because m_disc is used without a test. A loaded
// disc has at least one track, so front and back exist.
std::vector<uint8_t> VirtualCdDrive::TocLocked(const uint8_t* cdb, Reply& reply) const {
  const VirtualCdDisc& disc = *m_disc;
  const auto& tracks = disc.Tracks();
  const bool msf = cdb[1] & 0x02;
  uint8_t format = cdb[2] & 0x0F;
  // A value of 0x40 in byte 9 selects format 1.
  if (format == 0 && (cdb[9] & 0xC0)) format = cdb[9] >> 6;  // the older place of the format
  const uint8_t firstTrack = uint8_t(tracks.front().number), lastTrack = uint8_t(tracks.back().number);
  std::vector<uint8_t> d(4, 0);
  auto descriptor = [&](uint8_t control, uint8_t number, uint32_t lba) {
    uint8_t e[8] = {};
    e[1] = uint8_t(0x10 | control);
    e[2] = number;
    PutAddress(e + 4, lba, msf);
    d.insert(d.end(), e, e + 8);
  };
  switch (format) {
    case 0: {
      // 0 or 1 lists the tracks from the start, and 0xAA asks for the lead-out alone. On a disc
      // with tracks 1 to 3, a 2 gives entries for 2, 3 and the lead-out: 4 + 3 * 8 = 28 bytes,
      // with 26 in the length field.
      const uint8_t from = cdb[6];
      if (from > lastTrack && from != 0xAA) {
        reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
        return {};
      }
      d[2] = firstTrack;
      d[3] = lastTrack;
      if (from != 0xAA)
        for (const auto& t : tracks)
          if (t.number >= from) descriptor(t.control, uint8_t(t.number), t.startLba);
      descriptor(tracks.back().control, 0xAA, disc.LeadOutLba());
      break;
    }
    case 1:
      // Session information: the disc is presented as a single session that begins with its first
      // track.
      d[2] = 1;
      d[3] = 1;
      descriptor(tracks.front().control, firstTrack, tracks.front().startLba);
      break;
    case 5: {
      const auto packs = disc.CdTextPacks();
      // Without texts there are no packs, and the answer is the bare four-byte header.
      d.insert(d.end(), packs.begin(), packs.end());
      break;
    }
    default:
      reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
      return {};
  }
  PutBe16(&d[0], uint32_t(d.size() - 2));
  return d;
}

// Shared by the read commands. It checks the range and the sector types, asks the hook for a fault
// and then builds the data. flags and expected shape the result for READ CD; other callers pass 0.
void VirtualCdDrive::ReadSectorsLocked(uint32_t lba, uint32_t count, int mode, uint8_t flags,
                                       uint8_t expected, Reply& reply) {
  if (!CheckReadyLocked(reply)) return;
  const VirtualCdDisc& disc = *m_disc;
  // The sum is formed in 64 bits because lba + count could wrap in 32. The 32-bit sums further
  // down rely on this test. A read may end exactly at the lead-out.
  if (uint64_t(lba) + count > disc.LeadOutLba()) {
    reply.Fail(SenseKey::IllegalRequest, 0x21, 0x00);
    return;
  }
  const uint8_t c2 = (flags >> 1) & 0x03;
  if (mode == kModeReadCd && (expected > 5 || c2 == 3)) {
    reply.Fail(SenseKey::IllegalRequest, 0x24, 0x00);
    return;
  }
  // Reading nothing succeeds and uses up no read index, but the address has been checked by now.
  if (count == 0) return;

  // Bytes per sector, and whether every sector is a plain 2352-byte audio sector.
  auto sectorBytes = [&](bool audio) -> size_t {
    switch (mode) {
      case kModeVendor:
        return kSector;
      case kModeBlock:
        return m_blockLength == kSector ? kSector : 2048;
      default: {
        // Must agree with what the sector loop below appends. For a data sector, 0xF8 gives 12 + 4
        // + 2048 + 288 = 2352 and 0x10 gives 2048, while for audio 0x10 means the whole sector.
        size_t n = 0;
        if (audio) {
          n = (flags & 0x10) ? kSector : 0;
        } else {
          if (flags & 0x80) n += 12;
          const uint8_t headers = (flags >> 5) & 0x03;
          if (headers == 1 || headers == 3) n += 4;
          if (flags & 0x10) n += 2048;
          if (flags & 0x08) n += 288;
        }
        // C2 error data has one bit per sector byte, 2352 / 8 = 294; the second form is two bytes
        // longer.
        if (c2 == 1) n += 294;
        if (c2 == 2) n += 296;
        return n;
      }
    }
  };
  bool allAudio = true;
  // Checks one track per step instead of one sector. The whole range is checked before data is
  // made, so a read that runs into a wrong track type transfers nothing.
  for (uint32_t s = lba; s < lba + count;) {
    const auto& track = disc.TrackOfSector(s);
    const bool audio = track.audio;
    allAudio = allAudio && audio;
    bool wrongType = false;
    // 0 accepts either kind, 1 wants audio and 2 wants Mode 1 data. Types from 3 on do not occur
    // on these discs.
    if (mode == kModeReadCd) wrongType = (expected == 1 && !audio) || (expected == 2 && audio) || expected >= 3;
    else if (mode == kModeVendor) wrongType = !audio;
    else wrongType = audio && m_blockLength != kSector;
    if (wrongType) {
      reply.Fail(SenseKey::IllegalRequest, 0x64, 0x00);
      return;
    }
    // Jump to the next track boundary.
    auto next = std::find_if(disc.Tracks().begin(), disc.Tracks().end(),
                             [&](const VirtualCdDisc::Track& t) { return t.firstLba > s; });
    s = next == disc.Tracks().end() ? lba + count : std::min(lba + count, next->firstLba);
  }
  // Refused and empty reads have returned by now, so the hook's numbering and ReadCount cover just
  // the reads that got this far.
  const uint64_t readIndex = m_readIndex++;
  const VirtualCdFaultHook::ReadFault fault =
      m_faults ? m_faults->OnRead(readIndex, lba, count) : VirtualCdFaultHook::ReadFault{count, 0};
  // The sectors before the first that fails.
  const uint32_t good = std::min(fault.goodSectors, count);

  // Whole audio sectors can be read as one continuous run. A request for C2 data makes sectors
  // longer than 2352 bytes and so takes the sector-by-sector path.
  const bool raw = allAudio && (mode != kModeReadCd || (flags & 0x10)) && sectorBytes(true) == kSector;
  // Make no more sectors than the buffer can take (one more shows an overrun).
  size_t smallest = 0;
  // The smaller of the two non-zero sizes gives the most sectors that could fit. A buffer of 4704
  // bytes with 2352 per sector allows 4704 / 2352 + 1 = 3, and the third lets Dispatch notice the
  // overrun.
  for (size_t n : {sectorBytes(true), sectorBytes(false)})
    if (n && (!smallest || n < smallest)) smallest = n;
  const uint32_t make =
      smallest ? static_cast<uint32_t>(std::min<uint64_t>(good, reply.capacity / smallest + 1)) : good;

  if (mode == kModeReadCd && m_personality.readCdLeavesBuffer) reply.leaveBuffer = true;
  bool ok = true;
  if (raw) {
    const int shift = fault.shiftBytes;
    reply.data.resize(size_t(make) * kSector);
    // The shift moves the window by bytes, not sectors. Where it crosses an edge of the disc,
    // ReadBytes supplies zeros.
    ok = disc.ReadBytes(int64_t(lba) * kSector + shift, reply.data.data(), reply.data.size());
  } else {
    uint8_t sector[kSector];
    for (uint32_t s = lba; s < lba + make && ok; ++s) {
      ok = disc.ReadBytes(int64_t(s) * kSector, sector, kSector);
      const bool audio = disc.TrackOfSector(s).audio;
      // Offsets within a raw Mode 1 sector: 12 sync bytes, a 4-byte header at 12, user data at 16,
      // and 288 closing bytes at 16 + 2048 = 2064.
      auto append = [&](size_t from, size_t n) { reply.data.insert(reply.data.end(), sector + from, sector + from + n); };
      if (mode == kModeBlock) {
        if (m_blockLength == kSector) append(0, kSector);
        else append(16, 2048);
      } else if (audio) {
        if (flags & 0x10) append(0, kSector);
      } else {
        if (flags & 0x80) append(0, 12);
        const uint8_t headers = (flags >> 5) & 0x03;
        if (headers == 1 || headers == 3) append(12, 4);
        if (flags & 0x10) append(16, 2048);
        if (flags & 0x08) append(2064, 288);
      }
      // Zeros report no C2 errors; they follow each sector's own data.
      if (mode == kModeReadCd && c2) reply.data.insert(reply.data.end(), c2 == 1 ? 294 : 296, uint8_t(0));
    }
  }
  // When the image itself cannot be read, sectors already made are dropped, and the first sector
  // of the request is reported.
  if (!ok) {
    reply.data.clear();
    reply.Fail(SenseKey::MediumError, 0x11, 0x00);
    reply.informationValid = true;
    reply.information = lba;
    return;
  }
  // The good sectors stay in the reply and are sent along with the error. Ten sectors from 1000
  // with four good ones give data for 1000 to 1003, if the buffer holds them, and 1004 as the
  // failing address.
  if (good < count) {
    reply.Fail(SenseKey::MediumError, 0x11, 0x00);
    reply.informationValid = true;
    reply.information = lba + good;
  }
}

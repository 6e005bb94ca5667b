// The SCSI commands of the CD access layer: table of contents, the eight read methods with their
// drive preparation and restore, autodetection, jitter correction, the mode-page cache and the
// query and set codes.
#include <algorithm>
#include <cstring>

#include "cdrom/CdAccess.h"
#include "cdrom/CdAccessInternal.h"
#include "cdrom/MmcCommands.h"
#include "cdrom/OverlapSearch.h"

using namespace cdaccess;

namespace {

// Flag byte of the commands that bring data back from the drive: the reads, READ TOC and MODE
// SENSE.
constexpr uint8_t kIn = 0x48;
// Goes with PAUSE and also, whatever the name says, with the MODE SELECT commands in Prepare,
// which do pass a parameter list to the drive.
constexpr uint8_t kOutNoData = 0x40;

// Stores the address big-endian. LBA 75000 is 0x0124F8, so bytes 3, 4 and 5 become 0x01, 0x24 and
// 0xF8. An address above 0xFFFFFF would lose its upper bits.
void PutLba(uint8_t* cdb, int32_t lba) {
  // Bytes 2-5; the top byte is always 0.
  cdb[2] = 0;
  cdb[3] = static_cast<uint8_t>(lba >> 16);
  cdb[4] = static_cast<uint8_t>(lba >> 8);
  cdb[5] = static_cast<uint8_t>(lba);
}

// The Resume bit in byte 8 is 0, which makes PAUSE/RESUME a pause.
int Pause(const CdDriveSlot& s) {
  uint8_t cdb[10] = {mmc::kPauseResume, 0, 0, 0, 0, 0, 0, 0, 0x00, 0};
  return ExecScsi(s, kOutNoData, cdb, 10, nullptr, 0);
}

// Sends a copy of the constant list from a local buffer. `length` must not exceed the 20 bytes of
// that buffer, which the two page lists below fill exactly.
int ModeSelect(const CdDriveSlot& s, uint8_t flags, const uint8_t (&cdb)[6], const uint8_t* params,
               uint32_t length) {
  uint8_t buffer[20];
  std::memcpy(buffer, params, length);
  return ExecScsi(s, flags, cdb, 6, buffer, length);
}

// CDB byte 4 is the length of the parameter list, 0x0C = 12 here, and must follow any change to
// the list's size.
constexpr uint8_t kSelectBlock2352Cdb[6] = {mmc::kModeSelect6, 0x00, 0x00, 0x00, 0x0C, 0x00};
// A 4-byte header, whose last byte announces 8 bytes of block descriptor, then the descriptor,
// which ends in the block length: 0x0930 = 2352 bytes, a whole audio sector.
constexpr uint8_t kSelectBlock2352[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
// Serves both page lists below: 4 bytes of header, 8 of descriptor and 8 of page make 0x14 = 20.
// Bit 0x10 (PF) says that pages in the standard format follow the descriptor.
constexpr uint8_t kSelectPfCdb[6] = {mmc::kModeSelect6, 0x10, 0x00, 0x00, 0x14, 0x00};
constexpr uint8_t kSelectPage23[20] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30,
                                       0x23, 0x06, 0, 0, 0, 0, 0, 0x80};
constexpr uint8_t kSelectPage01[20] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30,
                                       0x01, 0x06, 0x20, 0x07, 0, 0, 0, 0};
constexpr uint8_t kSelectMethod7Cdb[6] = {mmc::kModeSelect6, 0x10, 0x00, 0x00, 0x08, 0x00};
constexpr uint8_t kSelectMethod7[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
constexpr uint8_t kRestoreCdb[6] = {mmc::kModeSelect6, 0x00, 0x00, 0x00, 0x0C, 0x00};
// Same layout as kSelectBlock2352, but with block length 0x0800 = 2048, the size of a data sector.
constexpr uint8_t kRestore[12] = {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0x00};

// The drive preparation a method needs before its first read; false when it failed.
bool Prepare(int slotIndex) {
  CdDriveSlot& s = Slot(slotIndex);
  // One preparation serves all later reads of the slot until RunRestore or autodetection clears
  // the flag.
  if (s.prepared) return true;
  switch (s.readMethod) {
    case CdMethodVendorD8:
    case CdMethodVendorD4:
      // The result is ignored here and in the next case: a drive that rejects the command still
      // gets its read, and that read decides whether the method works.
      Pause(s);
      break;
    case CdMethodVendorD4Select:
      Pause(s);
      ModeSelect(s, kOutNoData, kSelectMethod7Cdb, kSelectMethod7, sizeof kSelectMethod7);
      break;
    case CdMethodRead10:
    case CdMethodRead10Generic:
      // On failure `prepared` stays 0 and no restore is noted, so the next read sends the command
      // again.
      if (ModeSelect(s, kOutNoData, kSelectBlock2352Cdb, kSelectBlock2352, sizeof kSelectBlock2352) !=
          kCdOk) {
        return false;
      }
      // Tells the owner of the slot that RunRestore has to put the block length back.
      S().restorePending[slotIndex] = true;
      break;
    case CdMethodRead10Pages:
      if (ModeSelect(s, kOutNoData, kSelectPfCdb, kSelectPage23, sizeof kSelectPage23) != kCdOk) {
        return false;
      }
      // The block length has changed: put it back at close even if the second page fails.
      S().restorePending[slotIndex] = true;
      // If only this page fails, `prepared` stays 0 and a retry sends both pages again, while the
      // pending restore is kept.
      if (ModeSelect(s, kOutNoData, kSelectPfCdb, kSelectPage01, sizeof kSelectPage01) != kCdOk) {
        return false;
      }
      break;
    // The READ CD methods need no preparation. An unknown method passes here too and is turned
    // down by the switch in ReadWithMethod.
    default:
      break;
  }
  s.prepared = 1;
  return true;
}

// One read with the slot's method (1-8) into the buffer's data area.
int ReadWithMethod(int slotIndex, CdSectorBuffer* b) {
  CdDriveSlot& s = Slot(slotIndex);
  const int32_t sectors = b->sectors;
  // The size is compared in 64 bits so that a large sector count cannot overflow the product.
  // Refusing a negative start keeps PutLba from encoding it as a large address.
  if (sectors < 1 || sectors > kCdMaxRequestSectors ||
      static_cast<int64_t>(b->capacity) < static_cast<int64_t>(sectors) * kCdSectorBytes ||
      b->startLba < 0) {
    SetError(CdErrBufferTooSmall);
    return kCdFailed;
  }
  if (!Prepare(slotIndex)) return kCdFailed;

  uint8_t cdb[12] = {};
  uint8_t cdbLength = 12;
  // Apart from method D8, the transfer length offered is the whole buffer, not the size of the
  // request, so a residual is normal and is judged against `wanted` below.
  uint32_t length = static_cast<uint32_t>(b->capacity);
  // The count travels in a single CDB byte, so kCdMaxRequestSectors must not exceed 255.
  const auto n = static_cast<uint8_t>(sectors);
  switch (s.readMethod) {
    case CdMethodReadCd:
    case CdMethodReadCdAll:
      cdb[0] = mmc::kReadCd;
      PutLba(cdb, b->startLba);
      cdb[8] = n;
      // Byte 9 selects the parts of the sector: 0x10 asks for user data only, 0xF0 also sets the
      // sync and header bits. Of an audio sector both give the full 2352 bytes.
      cdb[9] = s.readMethod == CdMethodReadCd ? 0x10 : 0xF0;
      break;
    case CdMethodRead10:
    case CdMethodRead10Generic:
    case CdMethodRead10Pages:
      cdb[0] = mmc::kRead10;
      // The logical unit goes in the top three bits of byte 1: unit 2 gives 0x40.
      cdb[1] = static_cast<uint8_t>(s.lun << 5);
      PutLba(cdb, b->startLba);
      cdb[8] = n;
      cdbLength = 10;
      break;
    case CdMethodVendorD8:
      cdb[0] = mmc::kVendorReadD8;
      PutLba(cdb, b->startLba);
      // This command takes its count in byte 9 and is 12 bytes long, whereas D4 takes it in byte 8
      // of 10.
      cdb[9] = n;
      length = static_cast<uint32_t>(sectors) * kCdSectorBytes;
      break;
    case CdMethodVendorD4:
    case CdMethodVendorD4Select:
      cdb[0] = mmc::kVendorReadD4;
      PutLba(cdb, b->startLba);
      cdb[8] = n;
      cdbLength = 10;
      break;
    default:
      SetError(CdErrAspiFailed);
      return kCdFailed;
  }
  uint32_t residual = 0;
  const int r = ExecScsi(s, kIn, cdb, cdbLength, b->Data(), length, 14, kRequestWaitMs, &residual);
  if (r != kCdOk) return kCdFailed;
  const uint32_t wanted = static_cast<uint32_t>(sectors) * kCdSectorBytes;
  // The first test keeps the unsigned subtraction from wrapping. With 2352-byte sectors, 3 sectors
  // read into a 10-sector buffer want 7056 bytes of the 23520 offered; a residual of 16464 is then
  // exactly enough and one byte more fails the read.
  if (residual > length || length - residual < wanted) {
    // Good status but part of the audio never arrived: not a read.
    SetAspiError(Aspi::StatusError);
    return kCdFailed;
  }
  // Fresh data starts at the beginning of the data area; SearchOverlap may move the offset forward
  // afterwards.
  b->dataOffset = 0;
  b->status = 1;
  b->delivered = static_cast<int32_t>(wanted);
  return kCdOk;
}

// A read that reports success without writing leaves the 0xAA fill: eight such words in a row
// reject the method.
bool LooksUnwritten(const CdSectorBuffer* b) {
  const uint8_t* p = b->Data() + b->dataOffset;
  const size_t words = static_cast<size_t>(b->delivered) / 4;
  int run = 0;
  for (size_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    // Any other word restarts the count, so the 32 fill bytes must be contiguous and aligned to
    // the start of the data. Fewer than eight delivered words can never reject a method.
    run = w == 0xAAAAAAAAu ? run + 1 : 0;
    if (run >= 8) return true;
  }
  return false;
}

// Fills the requested area with 0xAA, reads into it and lets LooksUnwritten check that the drive
// replaced the fill. The fill comes before the size check in ReadWithMethod, so the caller must
// have made sure that the buffer holds `sectors`.
int Probe(int slotIndex, CdSectorBuffer* b) {
  std::memset(b->Data(), 0xAA, static_cast<size_t>(b->sectors) * kCdSectorBytes);
  if (ReadWithMethod(slotIndex, b) != kCdOk) return kCdFailed;
  if (LooksUnwritten(b)) {
    // ReadWithMethod has already marked the buffer as good; take that back.
    b->status = 0;
    return kCdFailed;
  }
  return kCdOk;
}

// Recognises digital silence, which would match at any silent place and so cannot locate a join.
// An empty range counts as silent.
bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// Zero `sectors` and `delivered` make the next jitter read skip the search. The sample bytes
// themselves stay in place.
void ClearOverlap(CdSectorBuffer* o) {
  o->startLba = 0;
  o->sectors = 0;
  o->delivered = 0;
  o->dataOffset = 0;
}

// Finds the previous read's tail in the new data and makes the buffer deliver what follows it.
// The search starts where the tail lies when the drive did not jitter and works outward (see
// FindOverlap); only whole-sample positions are tried, so the audio never comes out shifted by
// part of a sample.
bool SearchOverlap(CdSectorBuffer* b, const CdSectorBuffer* o) {
  const uint8_t* ov = o->Data() + o->dataOffset;
  const auto c = static_cast<int64_t>(o->delivered);
  // An overlap that ReadSectorsJitter cleared because the read does not continue the previous one
  // arrives with c = 0. It counts as matched and nothing is cut from the new data.
  bool matched = true;
  if (c > 0 && !AllZero(ov, static_cast<size_t>(c))) {
    const int64_t total = b->delivered;
    // With 2352-byte sectors, take a tail of sector 999 and a chunk at 1000 read from 997: the
    // tail is expected at (999 - 997) * 2352 = 4704.
    const int64_t expected = (static_cast<int64_t>(o->startLba) - b->startLba) * kCdSectorBytes;
    const int64_t p = FindOverlap(b->Data(), static_cast<size_t>(std::max<int64_t>(total, 0)), ov,
                                  static_cast<size_t>(c), expected);
    matched = p >= 0;
    if (matched) {
      // Delivery starts just behind the tail. In the example 13 sectors (30576 bytes) were read; a
      // match at 4704 gives offset 7056 and 23520 bytes left, the 10 sectors from 1000 on.
      b->dataOffset = static_cast<int32_t>(p + c);
      b->delivered = static_cast<int32_t>(total - (p + c));
      b->startLba = o->startLba + o->sectors;
    }
  }
  // Only whole sectors are delivered. A match 8 bytes later than expected leaves 23512 bytes, so 9
  // sectors are handed out and the rest is cut off; the next read has to start after those 9.
  b->sectors = b->delivered / kCdSectorBytes;
  b->delivered = b->sectors * kCdSectorBytes;
  return matched;
}

// The overlap takes the last `jcs` sectors of the audio delivered so far.
void RefillOverlap(CdSectorBuffer* b, CdSectorBuffer* o, int jcs) {
  const int64_t chunk = static_cast<int64_t>(jcs) * kCdSectorBytes;
  const uint8_t* data = b->Data() + b->dataOffset;
  const int n = b->sectors;
  // With a compare length of 0 this branch stores an empty overlap, which switches the search off
  // for the next read.
  if (n >= jcs) {
    std::memmove(o->Data(), data + static_cast<int64_t>(n - jcs) * kCdSectorBytes,
                 static_cast<size_t>(chunk));
  } else if (o->sectors == jcs && o->startLba + o->sectors == b->startLba && o->dataOffset == 0) {
    // Fewer new sectors than the compare length: the old tail that precedes them still belongs.
    const int keep = jcs - n;
    // Shift first, then append, or the new sectors would overwrite the old ones still needed. With
    // jcs = 3 and n = 1, a tail of sectors 10, 11, 12 and new sector 13 become 11, 12, 13.
    std::memmove(o->Data(), o->Data() + static_cast<int64_t>(n) * kCdSectorBytes,
                 static_cast<size_t>(keep) * kCdSectorBytes);
    std::memcpy(o->Data() + static_cast<int64_t>(keep) * kCdSectorBytes, data,
                static_cast<size_t>(n) * kCdSectorBytes);
  } else {
    // The stored tail does not join the new data, so a mix of the two would describe audio that is
    // nowhere on the disc.
    ClearOverlap(o);
    return;
  }
  o->startLba = b->startLba + n - jcs;
  o->sectors = jcs;
  o->delivered = static_cast<int32_t>(chunk);
  o->dataOffset = 0;
}

// ---- mode pages ----

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Reads all mode pages with one command and keeps the four that QueryValue or others look up.
// Everything is cleared first and `cacheValid` is set last, so a failed load leaves no old values
// behind and the next query tries again.
bool LoadModePages(int slotIndex) {
  CdDriveSlot& s = Slot(slotIndex);
  std::memset(s.page01, 0, sizeof s.page01);
  std::memset(s.page0D, 0, sizeof s.page0D);
  std::memset(s.page2A, 0, sizeof s.page2A);
  std::memset(s.page0E, 0, sizeof s.page0E);
  s.has01 = s.has0D = s.has2A = s.has0E = 0;
  s.cacheValid = 0;

  uint8_t data[256];
  // If the drive reports success but writes nothing, both length fields read 0xFFFF: `end` is
  // capped at 256, `pos` starts far beyond it and no page is taken.
  std::memset(data, 0xFF, sizeof data);
  // Page code 0x3F asks for all pages. Bytes 7 and 8 hold the allocation length, 0x0100 = 256,
  // which must equal the size of `data`.
  const uint8_t cdb[12] = {mmc::kModeSense10, 0x00, 0x3F, 0x00, 0x00, 0x00,
                           0x00,               0x01, 0x00, 0x00, 0x00, 0x00};
  if (ExecScsi(s, kIn, cdb, 12, data, sizeof data, 0, kModeSenseWaitMs) != kCdOk) return false;

  // The length field does not count its own two bytes: a stated 70 means that 72 bytes are valid.
  const size_t end = std::min<size_t>(2u + Be16(data), sizeof data);
  // The pages follow the header and the block descriptors, whose length the header states.
  size_t pos = 8 + Be16(data + 6);
  while (pos + 2 <= end) {
    // The upper two bits are flags, not part of the code: 0xAA is page 0x2A.
    const uint8_t code = data[pos] & 0x3F;
    // The length byte leaves out the page's first two bytes, so each step is at least 2 and the
    // loop always advances.
    const size_t length = static_cast<size_t>(data[pos + 1]) + 2;
    const size_t available = std::min(length, end - pos);
    auto take = [&](uint8_t* area, size_t areaSize, int32_t& present) {
      // Copies no more than the page, the received data and the cache area allow. What a shorter
      // page does not reach stays zero, yet the page counts as present.
      std::memcpy(area, data + pos, std::min(available, areaSize));
      present = 1;
    };
    switch (code) {
      case 0x01: take(s.page01, sizeof s.page01, s.has01); break;
      case 0x0D: take(s.page0D, sizeof s.page0D, s.has0D); break;
      case 0x0E: take(s.page0E, sizeof s.page0E, s.has0E); break;
      case 0x2A: take(s.page2A, sizeof s.page2A, s.has2A); break;
      default: break;
    }
    pos += length;
  }
  s.cacheValid = 1;
  return true;
}

}  // namespace

namespace cdaccess {

// A slot without a chosen method goes through detection, whose successful probe has already read
// the requested sectors. CdDetectReadMethod takes a handle (slot + 1) and locks the slot again
// under the caller's lock, so the owning thread must be able to take that lock twice.
int ReadWithSlotMethod(int slotIndex, CdSectorBuffer* buffer, const std::atomic<int>* stop) {
  if (Slot(slotIndex).readMethod == CdMethodAutodetect) {
    return CdDetectReadMethod(slotIndex + 1, buffer, stop);
  }
  return ReadWithMethod(slotIndex, buffer);
}

// Puts the block length back once: the result is ignored and the pending mark is cleared either
// way. Clearing `prepared` makes the next read set up the drive again.
void RunRestore(int slotIndex) {
  CdDriveSlot& s = Slot(slotIndex);
  ModeSelect(s, 0x44, kRestoreCdb, kRestore, sizeof kRestore);
  s.prepared = 0;
  S().restorePending[slotIndex] = false;
}

}  // namespace cdaccess

namespace {

// ---- the commands on a slot whose mutex is held ----

int ReadToc(int slot, uint8_t* toc804) {
  const CdDriveSlot& s = Slot(slot);
  // The allocation length 0x0324 is 804: a 4-byte header and 100 descriptors of 8 bytes, enough
  // for 99 tracks and the lead-out. It must agree with kCdTocBytes.
  const uint8_t cdb[10] = {mmc::kReadToc, static_cast<uint8_t>(s.msf ? 0x02 : 0x00), 0, 0, 0, 0, 0,
                           0x03,          0x24,                                     0};
  return ExecScsi(s, kIn, cdb, 10, toc804, kCdTocBytes) == kCdOk ? kCdOk : kCdFailed;
}

int ReadSectors(int slot, CdSectorBuffer* buffer, const std::atomic<int>* stop) {
  // The stop flag is looked at only before a command; one already running is left to finish.
  if (stop && stop->load() != 0) return kCdFailed;
  return ReadWithSlotMethod(slot, buffer, stop);
}

int DetectReadMethod(int slot, CdSectorBuffer* buffer, const std::atomic<int>* stop) {
  CdDriveSlot& s = Slot(slot);
  // Checked here because Probe fills the buffer before ReadWithMethod makes its own check.
  if (buffer->sectors < 1 ||
      static_cast<int64_t>(buffer->capacity) < static_cast<int64_t>(buffer->sectors) * kCdSectorBytes) {
    SetError(CdErrBufferTooSmall);
    return kCdFailed;
  }
  int result = kCdFailed;
  // Up to three probes per candidate; the first that delivers wins. CdMethodRead10 is not listed,
  // since it sends the same commands as CdMethodRead10Generic.
  for (uint8_t method : {CdMethodReadCdAll, CdMethodReadCd, CdMethodRead10Pages,
                         CdMethodRead10Generic, CdMethodVendorD8, CdMethodVendorD4,
                         CdMethodVendorD4Select}) {
    // Prepare and ReadWithMethod take the method from the slot, so each candidate is installed
    // there, with `prepared` cleared to force its own preparation.
    s.readMethod = method;
    s.prepared = 0;
    S().restorePending[slot] = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (stop && stop->load() != 0) {
        // Restore before giving up, so that a cancelled detection does not leave the drive at the
        // candidate's block length.
        if (S().restorePending[slot]) RunRestore(slot);
        s.readMethod = 0;
        s.prepared = 0;
        return kCdFailed;
      }
      result = Probe(slot, buffer);
      // Method, preparation and pending restore all stay on the slot, so later reads use the
      // winner directly.
      if (result == kCdOk) return kCdOk;
    }
    // A candidate that changed the drive's block length puts it back before the next one.
    if (S().restorePending[slot]) RunRestore(slot);
  }
  s.readMethod = 0;
  s.prepared = 0;
  return result;
}

// Reads a chunk so that it joins the previous one without a gap: start a few sectors early, find
// the stored tail in the new data, deliver what follows it and store the new tail for the next
// call. The buffer's start and count may differ afterwards from what was asked, so callers must go
// by the returned values.
int ReadSectorsJitter(int slot, CdSectorBuffer* buffer, CdSectorBuffer* overlap,
                      const std::atomic<int>* stop) {
  const CdDriveSlot& s = Slot(slot);
  const int jcs = std::max(0, s.compareSectors);
  const int jos = std::max(0, s.overlapSectors);

  // An overlap buffer too small for the compare length is not used and is cleared after the read.
  const bool usable = overlap && overlap->capacity / kCdSectorBytes >= jcs;
  bool wanted = false;
  if (usable && overlap->sectors > 0 && overlap->delivered > 0 &&
      !AllZero(overlap->Data() + overlap->dataOffset, static_cast<size_t>(overlap->delivered))) {
    wanted = true;
    // Only a tail that ends exactly where this chunk begins can be found in it; after a seek it is
    // dropped.
    if (overlap->startLba == buffer->startLba - overlap->sectors) {
      // Read from before the chunk so that the previous tail is inside the new data, and
      // lengthen the request by as much when the buffer has room, so that the chunk still
      // delivers its own sectors.
      const int back = std::min(jos, buffer->startLba);
      buffer->startLba -= back;
      const int64_t grown = static_cast<int64_t>(buffer->sectors) + back;
      // When the longer request does not fit, the count stays as it was and the chunk delivers
      // fewer new sectors: 10 sectors started 3 early leave about 7.
      if (grown <= kCdMaxRequestSectors && grown * kCdSectorBytes <= buffer->capacity) {
        buffer->sectors = static_cast<int32_t>(grown);
      }
    } else {
      ClearOverlap(overlap);
    }
  }

  const int r = ReadWithSlotMethod(slot, buffer, stop);
  if (r != kCdOk) return r;

  // A missing match fails the call although the drive read well. The old tail is kept, as
  // RefillOverlap has not run yet.
  if (wanted && !SearchOverlap(buffer, overlap)) {
    SetError(CdErrNoJitterMatch);
    buffer->status = 0;
    return kCdFailed;
  }
  if (usable) {
    RefillOverlap(buffer, overlap, jcs);
  } else if (overlap) {
    ClearOverlap(overlap);
  }
  return kCdOk;
}

// Returns 1 when a value was stored in `out`, else 0. The capability bits and the MSF setting are
// themselves the return value and leave `out` alone, so for a bit 0 means either not set or page
// not present.
int QueryValue(int slot, int code, int32_t* out) {
  CdDriveSlot& s = Slot(slot);
  if (code >= CdValueFirstPage2ABit && code <= CdValueInactivityTimer) {
    // The pages are fetched on the first query and again after a speed change has invalidated
    // them.
    if (!s.cacheValid && !LoadModePages(slot)) return 0;
    const uint8_t* p = s.page2A;
    auto bit = [&](int byte, int b) { return s.has2A && (p[byte] >> b) & 1 ? 1 : 0; };
    auto store = [&](int32_t v, bool present) {
      if (!present) return 0;
      if (out) *out = v;
      return 1;
    };
    // Consecutive codes walk through the bits of page 0x2A, each range starting at bit 0 of its
    // byte: code 15 is byte 5, bit 15 - 13 = 2.
    if (code <= 3) return bit(2, code - 1);
    if (code <= 5) return bit(3, code - 4);
    if (code <= 12) return bit(4, code - 6);
    if (code <= 19) return bit(5, code - 13);
    if (code <= 23) return bit(6, code - 20);
    // A three-bit field, not a flag, so it must be picked out before the range test on the next
    // line treats it as a bit.
    if (code == CdValueLoadingMechanism) return store(p[6] >> 5, s.has2A != 0);
    if (code < CdValueMaxReadSpeed) return bit(7, code - CdValueFirstByte7Bit);
    switch (code) {
      case CdValueMaxReadSpeed: return store(Be16(p + 8), s.has2A != 0);
      case CdValueVolumeLevels: return store(Be16(p + 10), s.has2A != 0);
      case CdValueBufferSize: return store(Be16(p + 12), s.has2A != 0);
      case CdValueReadSpeed: return store(Be16(p + 14), s.has2A != 0);
      case CdValueSUnitsPerMUnit: return store(Be16(s.page0D + 4), s.has0D != 0);
      case CdValueFUnitsPerSUnit: return store(Be16(s.page0D + 6), s.has0D != 0);
      case CdValueInactivityTimer: return store(s.page0D[3] & 0x0F, s.has0D != 0);
      default: return 0;
    }
  }
  switch (code) {
    case CdValueMsf: return s.msf;
    case CdValueOverlapSectors: if (out) *out = s.overlapSectors; return 1;
    case CdValueCompareSectors: if (out) *out = s.compareSectors; return 1;
    case CdValueCallerValue: if (out) *out = s.callerValue; return 1;
    default: return 0;
  }
}

int SetValue(int slot, int code, int32_t value) {
  CdDriveSlot& s = Slot(slot);
  switch (code) {
    case CdValueReadSpeed: {
      // The read speed goes big-endian into bytes 2 and 3: 706 is 0x02C2 and becomes 0x02, 0xC2.
      const uint8_t cdb[12] = {mmc::kSetCdSpeed, 0, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
                               0, 0, 0, 0, 0, 0, 0, 0};
      if (ExecScsi(s, 0x50, cdb, 12, nullptr, 0) != kCdOk) return 0;
      s.cacheValid = 0;  // the current speed in page 0x2A has changed
      return 1;
    }
    case CdValueMsf: s.msf = value; return 1;
    // Stored unchecked, like the compare length; ReadSectorsJitter treats negative values of both
    // as 0.
    case CdValueOverlapSectors: s.overlapSectors = value; return 1;
    case CdValueCompareSectors: s.compareSectors = value; return 1;
    case CdValueCallerValue: s.callerValue = value; return 1;
    default: return 0;
  }
}

// Runs a command on the slot of a handle with the slot's mutex held, which every path releases.
// A bad handle (or a missing argument) gives `refused` without waiting; a mutex time-out gives 4.
template <class Command>
int OnLockedSlot(int handle, int refused, bool argumentsGiven, Command&& command) {
  const int slot = SlotOfHandle(handle);
  if (slot < 0 || !argumentsGiven) return refused;
  // Held until the command has returned, so a whole detection, with its many reads and restores,
  // runs as one unit.
  SlotLock lock(slot);
  if (!lock.Held()) {
    SetError(CdErrMutexTimeout);
    return kCdFailed;
  }
  return command(slot);
}

}  // namespace

int CdReadToc(int handle, uint8_t* toc804) {
  return OnLockedSlot(handle, kCdFailed, toc804 != nullptr,
                      [&](int slot) { return ReadToc(slot, toc804); });
}

int CdReadSectors(int handle, CdSectorBuffer* buffer, const std::atomic<int>* stop) {
  return OnLockedSlot(handle, kCdFailed, buffer != nullptr,
                      [&](int slot) { return ReadSectors(slot, buffer, stop); });
}

int CdDetectReadMethod(int handle, CdSectorBuffer* buffer, const std::atomic<int>* stop) {
  return OnLockedSlot(handle, kCdFailed, buffer != nullptr,
                      [&](int slot) { return DetectReadMethod(slot, buffer, stop); });
}

// `overlap` may be null; the sectors are then read without any joining.
int CdReadSectorsJitter(int handle, CdSectorBuffer* buffer, CdSectorBuffer* overlap,
                        const std::atomic<int>* stop) {
  return OnLockedSlot(handle, kCdFailed, buffer != nullptr, [&](int slot) {
    return ReadSectorsJitter(slot, buffer, overlap, stop);
  });
}

int CdQueryValue(int handle, int code, int32_t* out) {
  // Cleared before anything can fail, so a refused or unsupported query leaves 0 rather than an
  // old value.
  if (out) *out = 0;
  return OnLockedSlot(handle, 0, true, [&](int slot) { return QueryValue(slot, code, out); });
}

int CdSetValue(int handle, int code, int32_t value) {
  return OnLockedSlot(handle, 0, true, [&](int slot) { return SetValue(slot, code, value); });
}

// The records and codes of the built-in CD access layer (cdrom/CdAccess.h): the enumeration,
// open and sector-buffer records its callers fill, the slot table in shared memory, the read
// methods, the query codes, the results and the last-error codes.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the shared records are little-endian");

constexpr int kCdSectorBytes = 2352;
constexpr int kCdSlotCount = 16;
constexpr int kCdTocBytes = 804;
// The CDBs carry the sector count in one byte.
constexpr int kCdMaxRequestSectors = 255;

#pragma pack(push, 1)

// One drive found by CdEnumDrives (121 bytes).
struct CdDriveEnumEntry {
  uint8_t adapter;
  uint8_t target;
  uint8_t lun;
  uint8_t zero;
  char name[65];            // "%s, %s v%s (%d:%d:%d)", cut to 64 characters
  char vendor[9];
  char product[17];
  char revision[5];
  char vendorSpecific[21];  // INQUIRY bytes 36 to 55
};
static_assert(sizeof(CdDriveEnumEntry) == 121);

// The enumeration record: the caller sets the capacity; room for that many entries follows.
template <size_t N>
struct CdDriveEnumRecord {
  uint8_t capacity = static_cast<uint8_t>(N);
  uint8_t count = 0;
  CdDriveEnumEntry entries[N];
};
using CdDriveEnum = CdDriveEnumRecord<8>;
static_assert(sizeof(CdDriveEnum) == 2 + 8 * 121);

// The open record built for every open of a drive (12 bytes).
struct CdOpenParams {
  uint8_t size;     // 12
  uint8_t version;  // 1
  uint8_t adapter;
  uint8_t target;
  uint8_t lun;
  uint8_t readMethod;  // CdReadMethod
  int32_t useJitter;   // carried, not used by the layer
  uint8_t compareSectors;
  uint8_t overlapSectors;
};
static_assert(sizeof(CdOpenParams) == 12);

// A read request and its data (24-byte header, then `capacity` bytes).
struct CdSectorBuffer {
  int32_t startLba;
  int32_t sectors;    // requested; after a jitter search the whole sectors delivered
  int32_t capacity;   // bytes of the data area
  int32_t delivered;  // bytes delivered
  int32_t status;     // 1 after a successful read
  int32_t dataOffset;  // where the delivered audio starts in the data area
  uint8_t data[1];

  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + 24; }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + 24; }
};
static_assert(offsetof(CdSectorBuffer, data) == 24);

// One slot of the shared table (108 bytes).
struct CdDriveSlot {
  uint8_t adapter;
  uint8_t target;
  uint8_t lun;
  uint8_t readMethod;  // CdReadMethod; CdMethodAutodetect = still to be detected
  int32_t inUse;
  int32_t msf;
  int32_t prepared;  // the read method's drive preparation has been done
  uint8_t page01[8];
  uint8_t page0D[8];
  uint8_t page2A[20];
  uint8_t page0E[16];
  int32_t has01, has0D, has2A, has0E;
  int32_t cacheValid;
  int32_t readRoutine;    // process-local: left as it is
  int32_t restoreRoutine;  // process-local: left as it is
  int32_t compareSectors;
  int32_t overlapSectors;
  int32_t callerValue;
};
static_assert(sizeof(CdDriveSlot) == 108);

// The table in the file mapping "Qwdevmemmap2" (1804 bytes).
struct CdSharedTable {
  int32_t size;     // 1804
  int32_t version;  // 2
  CdDriveSlot slots[kCdSlotCount];
  // Windows kept per-drive mutex handles here; each process keeps its own handles in its own
  // memory, so this area records instead the process id that holds each slot, so that the slots
  // of a process that ended without closing them can be taken back.
  int32_t ownerPid[kCdSlotCount];
  int32_t nextSlot;  // where the next allocation search starts
};
static_assert(sizeof(CdSharedTable) == 1804);
static_assert(offsetof(CdSharedTable, ownerPid) == 1736);

#pragma pack(pop)

// The layer's read methods (the open record's and the slot's "readMethod").
enum CdReadMethod : uint8_t {
  CdMethodAutodetect = 0,
  CdMethodReadCd = 1,          // READ CD, user data
  CdMethodReadCdAll = 2,       // READ CD, sync, header and user data
  CdMethodRead10 = 3,          // READ(10) after MODE SELECT of 2352-byte blocks
  CdMethodRead10Generic = 4,   // the same, as the settings list it
  CdMethodVendorD8 = 5,        // vendor read 0xD8 after PAUSE
  CdMethodVendorD4 = 6,        // vendor read 0xD4 after PAUSE
  CdMethodVendorD4Select = 7,  // the same after a MODE SELECT of its own
  CdMethodRead10Pages = 8,     // READ(10) after MODE SELECT of the pages 0x23 and 0x01
};
constexpr int kCdReadMethodCount = 8;

// The codes of CdQueryValue and CdSetValue. 1-28 are the capability bits and fields of mode
// page 0x2A, 33-35 fields of page 0x0D (all only queried); the speeds are in KB/s.
enum CdValueCode : int {
  CdValueFirstPage2ABit = 1,       // 1-3 byte 2, 4-5 byte 3, 6-12 byte 4, 13-19 byte 5, 20-23 byte 6
  CdValueLoadingMechanism = 24,    // page 0x2A byte 6 bits 5-7
  CdValueFirstByte7Bit = 25,       // 25-28 byte 7
  CdValueMaxReadSpeed = 29,
  CdValueVolumeLevels = 30,
  CdValueBufferSize = 31,
  CdValueReadSpeed = 32,           // set: SET CD SPEED
  CdValueSUnitsPerMUnit = 33,
  CdValueFUnitsPerSUnit = 34,
  CdValueInactivityTimer = 35,
  CdValueMsf = 36,                 // addresses of READ TOC in MSF form
  CdValueOverlapSectors = 37,
  CdValueCompareSectors = 38,
  CdValueCallerValue = 39,
};

// Result of the command entry points.
constexpr int kCdOk = 1;
constexpr int kCdFailed = 4;

// Last error codes.
enum CdError : int {
  CdErrNone = 0,
  CdErrNoTransport = -1,
  CdErrNoSupportInfo = -2,
  CdErrNoSendCommand = -3,
  CdErrAspiFailed = -4,
  CdErrBufferTooSmall = -6,
  CdErrBadHandle = -7,
  CdErrNoFreeSlot = -8,
  CdErrNotCdRom = -10,
  CdErrMutexTimeout = -11,
  CdErrDriveInUse = -12,
  CdErrNoOpenParams = -13,
  CdErrBadOpenParams = -14,
  CdErrNoJitterMatch = -15,
  CdErrNoAdapter = -16,
  CdErrNoCdRom = -17,
};

// Transport kinds.
enum CdTransportKind : int { CdTransportNone = 0, CdTransportLibrary = 1, CdTransportPassThrough = 2 };

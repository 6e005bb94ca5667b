// The WinAspi layer: the second CD access layer, over an installed ASPI manager library
// ("wnaspi32_.so", else "wnaspi32.so"; our own manager is built as wnaspi32.so). One process-wide
// driver object finds the drives, keeps a record and the table of contents of each, reads audio
// in overlapping requests aligned by searching the overlap, sets the read speed, locks the door
// during a rip and reads the raw CD-Text. It shares nothing with other processes.
//
// Threads: one thread at a time (CCdDriveWinAspi serialises its calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct WinAspiDriveRecord {
  char name[252] = {};
  uint16_t reserved0[2] = {0, 0};
  int32_t readSectors = 26;    // sectors per request
  int32_t overlapSectors = 7;  // re-read at the start of the next request
  int32_t compareSectors = 1;  // tail of a request searched for in the next one
  int32_t startOffset = 0;     // sectors added to the start of a rip
  int32_t endOffset = 0;       // sectors added to its end
  int32_t speed = 32;          // multiple of 176 kB/s, sent at the start of each rip
  int32_t spinUpSeconds = 0;
  int32_t jitterCorrection = 1;
  int32_t swapChannels = 0;
  int32_t reserved1 = 0;
  int32_t readCommand = 0;  // READ CD
  int32_t speedCommand = 1; // SET CD SPEED
  int32_t littleEndian = 1;
  int32_t blockLengthSwitch = 0;
  int32_t density = 0;
  int32_t reserved2 = 1;
  uint8_t target = 0;
  uint8_t adapter = 0;
  uint8_t lun = 0;
  int32_t reserved3 = 0;
  int32_t outputMode = 0;
  int32_t retries = 0;          // further attempts of a request that failed or did not align
  int32_t retryPauseMs = 3000;
};
static_assert(sizeof(WinAspiDriveRecord) == 340);

constexpr int kWinAspiTocEntries = 200;
struct WinAspiTocRecord {
  int32_t count = 0;  // descriptors, lead-out included
  uint32_t startLba[kWinAspiTocEntries] = {};
  uint8_t adrControl[kWinAspiTocEntries] = {};
  uint8_t trackNumber[kWinAspiTocEntries] = {};
};
static_assert(sizeof(WinAspiTocRecord) == 1204);

// Results of WinAspiRipChunk.
enum WinAspiRipResult : int {
  kWinAspiRipData = 0,
  kWinAspiRipFailed = 1,       // no ripper open, a read that failed every attempt, or no room
  kWinAspiRipJitterMiss = 3,   // no attempt's data continued the previous request: nothing given
  kWinAspiRipFinished = 4,
};

bool WinAspiIsLoaded();
// 0 success, 1 failure (the empty driver object stays).
int WinAspiInit(int wantedDrive);
void WinAspiUnload();
int WinAspiGetDriveCount();
void WinAspiSetActiveDrive(int index);
int WinAspiGetActiveDrive();
WinAspiDriveRecord WinAspiGetDriveInfo();
// 0 when the table of contents was read; 1 without a driver object or when READ TOC failed (the
// record is then empty).
int WinAspiReadToc();
// Entries - 1 (the lead-out does not count); -1 for an empty record.
int WinAspiGetTocCount();
// Low 32 bits the start LBA, high 32 bits track number x 256 + ADR/control; 0 out of range.
uint64_t WinAspiGetTocEntry(int index);
// Prepares a rip of [first, end); bytesPerRequest = read sectors x 2352.
int WinAspiOpenRipper(int* bytesPerRequest, int first, int end);
// One request into the destination, which holds capacity bytes (at least bytesPerRequest).
int WinAspiRipChunk(uint8_t* destination, size_t capacity, int* bytesOut);
int WinAspiCloseRipper();
int WinAspiGetPercent();
int WinAspiGetJitterMisses();
int WinAspiGetSpeed();
void WinAspiSetSpeed(int speed);
// Further attempts of each request of the current drive.
void WinAspiSetRetries(int retries);
int WinAspiReadCdText(uint8_t* buffer, int length, int* lengthOut);
bool WinAspiLoad();
const char* WinAspiErrorText(int status);

// Where the manager library is looked for first (tests); empty: next to the program, then the
// library path. While the layer is not loaded, a library loaded before is released.
void WinAspiSetLibraryFolder(const std::string& folder);

// The built-in CD access layer: drive enumeration, drive handles and the SCSI commands of the
// native CD drive, spoken as ASPI request blocks to a transport (an ASPI manager library loaded
// as "wnaspi32_.so", else the layer's own pass-through emulation). Open drives live in a table
// of 16 slots in named shared memory, shared by every process that runs the layer, so that two
// processes never drive one device at once; each slot is serialised by a named mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cdrom/CdAccessTypes.h"

bool CdAccessStartup();
void CdAccessShutdown();
// Fills the record up to its capacity (capacity byte first); always 1.
int CdEnumDrives(uint8_t* record);
template <size_t N>
int CdEnumDrives(CdDriveEnumRecord<N>* record) {
  if (record->capacity > N) record->capacity = static_cast<uint8_t>(N);
  return CdEnumDrives(&record->capacity);
}
// Handle 1-16, or 0.
int CdOpenDrive(const CdOpenParams* params);
// 1, or 0 for a bad handle or a mutex time-out.
int CdCloseDrive(int handle);

int CdReadToc(int handle, uint8_t* toc804);
int CdReadSectors(int handle, CdSectorBuffer* buffer, const std::atomic<int>* stop);
int CdReadSectorsJitter(int handle, CdSectorBuffer* buffer, CdSectorBuffer* overlap,
                        const std::atomic<int>* stop);
int CdDetectReadMethod(int handle, CdSectorBuffer* buffer, const std::atomic<int>* stop);
int CdQueryValue(int handle, int code, int32_t* out);
int CdSetValue(int handle, int code, int32_t value);

// Diagnosis.
int CdGetLastError();
int CdGetLastAspiStatus();
int CdGetTransportKind();
// The slot behind a handle as it is now (a copy); false for a bad handle.
bool CdGetSlot(int handle, CdDriveSlot* out);

// Sector buffers: allocated with room for `sectors` sectors, capacity set, status 0.
CdSectorBuffer* CdAllocSectorBuffer(int sectors);
void CdFreeSectorBuffer(CdSectorBuffer* buffer);

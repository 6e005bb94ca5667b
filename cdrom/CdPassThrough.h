// The CD access layer's own emulation of the two ASPI entry points, used when no ASPI manager
// library is installed: each CD drive of the enumeration becomes a device at the SCSI address
// the system reports for it, and every request runs synchronously as one command on the drive's
// ScsiDevice. It answers the three request commands the layer sends: adapter inquiry, device
// type and execute SCSI command.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ScsiDevice.h"

// Probes the drives once (INQUIRY on each); a second scan while the table is initialised returns
// 0 and changes nothing. Returns the number of drives that answered.
int SptiScanDrives();
// The same over a given drive list (for tests).
int SptiScanDrivesFrom(const std::vector<CdDeviceDescriptor>& devices);
// Closes the open devices and clears the table.
void SptiShutdown();
// 0x0100 + number of adapters, or 0xE800 when there is none.
uint32_t SptiSupportInfo();
// Executes one request block; returns its status.
uint32_t SptiSendCommand(void* request);
// Opens the device of that address when it is not open yet.
void SptiOpenAddress(uint8_t adapter, uint8_t target, uint8_t lun);

// Number of drives in the table (0 while not initialised).
int SptiDriveCount();

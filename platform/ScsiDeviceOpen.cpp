// Kept apart from ScsiDevice.cpp so that the device base does not depend on the emulated drive
// it stands behind.
#include "platform/ScsiDevice.h"
#include "platform/VirtualCdDrive.h"

std::unique_ptr<ScsiDevice> OpenScsiDevice(const CdDeviceDescriptor& device, int* error) {
  if (device.kind == CdDeviceDescriptor::Kind::Virtual) {
    if (error) *error = 0;
    return VirtualCdDrive::ForImage(device.path)->OpenHandle();
  }
  return SgIoScsiDevice::Open(device.path, error);
}

// The ASPI request-block protocol spoken by the CD access layer to its transport: an ASPI manager
// library ("wnaspi32_.so", our own is built as wnaspi32.so) or the layer's own pass-through
// emulation. Both transports and the layer are built from this header, so the blocks' layout is
// ours (natural alignment of the platform), not a packed 32-bit one.
#pragma once

#include <cstddef>
#include <cstdint>

class ManualResetEvent;

namespace Aspi {

// Request commands.
constexpr uint8_t CmdAdapterInquiry = 0x00;
constexpr uint8_t CmdGetDeviceType = 0x01;
constexpr uint8_t CmdExecScsi = 0x02;
constexpr uint8_t CmdAbort = 0x03;

// Request status.
constexpr uint8_t StatusPending = 0x00;
constexpr uint8_t StatusComplete = 0x01;
constexpr uint8_t StatusAborted = 0x02;
constexpr uint8_t StatusAbortFailed = 0x03;
constexpr uint8_t StatusError = 0x04;
constexpr uint8_t StatusInvalidCommand = 0x80;
constexpr uint8_t StatusInvalidAdapter = 0x81;
constexpr uint8_t StatusNoDevice = 0x82;
constexpr uint8_t StatusNoAspi = 0xE3;
constexpr uint8_t StatusNoAdapters = 0xE8;

// Request flags.
constexpr uint8_t FlagDataIn = 0x08;
constexpr uint8_t FlagDataOut = 0x10;
constexpr uint8_t FlagEventNotify = 0x40;

// Host adapter status of an executed command.
constexpr uint8_t HostOk = 0x00;
constexpr uint8_t HostTimeout = 0x09;
constexpr uint8_t HostError = 0x11;  // any other failure of the transport

constexpr size_t kSenseAreaSize = 32;

}  // namespace Aspi

struct AspiRequestHeader {
  uint8_t command;
  uint8_t status;
  uint8_t adapter;
  uint8_t flags;
  uint32_t reserved;
};

// Command 0: what the manager knows of one host adapter.
struct AspiAdapterInquiry {
  AspiRequestHeader header;
  uint8_t adapterCount;
  uint8_t adapterScsiId;
  char managerId[16];
  char adapterId[16];
  // Byte 3: targets per adapter (0 means 8); bytes 4-7: maximum transfer length, little-endian.
  uint8_t adapterUnique[16];
  uint16_t reserved;
};

// Command 1: the peripheral device type at an address (0x1F when there is no device).
struct AspiDeviceTypeRequest {
  AspiRequestHeader header;
  uint8_t target;
  uint8_t lun;
  uint8_t deviceType;
  uint8_t reserved;
};

// Command 2: one SCSI command. With FlagEventNotify the manager may answer StatusPending and
// signals `event` when the request has completed; until then it may use the block, the sense
// area and the buffer.
struct AspiExecRequest {
  AspiRequestHeader header;
  uint8_t target;
  uint8_t lun;
  uint16_t reserved1;
  uint32_t bufferLength;
  uint8_t* buffer;
  uint8_t senseLength;
  uint8_t cdbLength;
  uint8_t hostStatus;
  uint8_t targetStatus;  // the SCSI status byte (2 = CHECK CONDITION)
  // Bytes of a data-in transfer the device did not deliver. Our transports fill it; a block is
  // zeroed before it is sent, so a manager that does not know the field leaves it 0.
  uint32_t residual;
  ManualResetEvent* event;
  uint8_t cdb[16];
  uint8_t senseArea[Aspi::kSenseAreaSize];
};

// Command 3: abort a pending command 2. The request still completes (status StatusAborted, or
// its own status when it had already run) and signals its event.
struct AspiAbortRequest {
  AspiRequestHeader header;
  AspiExecRequest* request;
};

extern "C" {
using GetASPI32SupportInfoFn = uint32_t (*)();
using SendASPI32CommandFn = uint32_t (*)(void* request);
}

// The support word: status in bits 8-15, number of host adapters in bits 0-7.
inline uint8_t AspiSupportStatus(uint32_t word) { return static_cast<uint8_t>((word >> 8) & 0xFF); }
inline uint8_t AspiSupportAdapters(uint32_t word) { return static_cast<uint8_t>(word & 0xFF); }

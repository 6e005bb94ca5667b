// The operation codes of the MMC (and vendor) commands the CD layer sends to drives.
#pragma once

#include <cstdint>

namespace mmc {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSelect6 = 0x15;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllowRemoval = 0x1E;
constexpr uint8_t kRead10 = 0x28;
constexpr uint8_t kReadToc = 0x43;
constexpr uint8_t kPauseResume = 0x4B;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kSetCdSpeed = 0xBB;
constexpr uint8_t kReadCd = 0xBE;
// The audio reads of drives without READ CD.
constexpr uint8_t kVendorReadD4 = 0xD4;
constexpr uint8_t kVendorReadD8 = 0xD8;

}  // namespace mmc

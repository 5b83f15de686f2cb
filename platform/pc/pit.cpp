#include "platform/pc/pit.h"

namespace platform {

uint8_t Pit::in8(uint16_t port) {
  // Counter read-back is not used by the PC software we run; a latch-less read gives the
  // low byte of the divisor.
  return port == kData0 ? uint8_t(divisor_) : 0xFF;
}

void Pit::out8(uint16_t port, uint8_t value) {
  if (port == kControl) {
    if ((value >> 6) == 0) {  // channel 0
      accessMode_ = (value >> 4) & 3;
      expectHigh_ = false;
    }
    return;
  }
  if (port != kData0) return;
  switch (accessMode_) {
    case 1:  // low byte only
      divisor_ = value;
      break;
    case 2:  // high byte only
      divisor_ = uint16_t(value << 8);
      break;
    default:
      if (!expectHigh_) {
        lowByte_ = value;
        expectHigh_ = true;
        return;
      }
      expectHigh_ = false;
      divisor_ = uint16_t(lowByte_ | (value << 8));
      break;
  }
  if (onReload) onReload(divisor());
}

uint8_t Pic::in8(uint16_t port) { return port == kMask ? mask_ : inService_; }

void Pic::out8(uint16_t port, uint8_t value) {
  if (port == kMask) {
    mask_ = value;
    return;
  }
  if (value == 0x20) {  // non-specific EOI: the highest-priority line in service
    for (int line = 0; line < 8; ++line) {
      if ((inService_ >> line) & 1) {
        inService_ &= uint8_t(~(1u << line));
        break;
      }
    }
  }
}

}  // namespace platform

// Channel 0 of the 8253/8254 interval timer: control port 0x43, data port 0x40. Only what the
// PC uses for its timer interrupt: a count loaded low byte then high byte; 0 counts 65536.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/pc/port_bus.h"

namespace platform {

class Pit : public PortDevice {
 public:
  static constexpr uint16_t kData0 = 0x40;
  static constexpr uint16_t kControl = 0x43;

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

  // The programmed divisor of channel 0 (1..65536). The BIOS leaves 65536 (18.2 Hz).
  uint32_t divisor() const { return divisor_ == 0 ? 65536u : divisor_; }
  // Called with the new divisor when a count has been loaded completely.
  std::function<void(uint32_t)> onReload;

 private:
  uint16_t divisor_ = 0;
  uint8_t lowByte_ = 0;
  bool expectHigh_ = false;  // access mode 3: low byte, then high byte
  uint8_t accessMode_ = 3;
};

// The master 8259 interrupt controller: 0x20 command (0x20 = non-specific end of interrupt),
// 0x21 mask register (a set bit masks that line).
class Pic : public PortDevice {
 public:
  static constexpr uint16_t kCommand = 0x20;
  static constexpr uint16_t kMask = 0x21;

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

  bool masked(int line) const { return (mask_ >> line) & 1; }
  uint8_t mask() const { return mask_; }
  // An interrupt on `line` is delivered only when the line is unmasked and not already in
  // service; delivering it marks it in service until the handler sends end of interrupt.
  bool canDeliver(int line) const { return !masked(line) && !((inService_ >> line) & 1); }
  void beginService(int line) { inService_ |= uint8_t(1u << line); }
  uint8_t inService() const { return inService_; }

 private:
  uint8_t mask_ = 0xB8;  // as the BIOS leaves it: timer, keyboard and cascade enabled
  uint8_t inService_ = 0;
};

}  // namespace platform

// The I/O port space: 65536 byte-wide ports, each either unmapped (reads 0xFF, writes are lost)
// or served by one device.
#pragma once

#include <cstdint>

#include "platform/pc/zeroed_array.h"

namespace platform {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  // A 16-bit access is the low byte at `port` and the high byte at port + 1, low first.
  // Devices whose 16-bit ports behave otherwise override these.
  virtual uint16_t in16(uint16_t port);
  virtual void out16(uint16_t port, uint16_t value);
};

class PortBus {
 public:
  // Maps ports first..last (inclusive) to the device; nullptr unmaps them.
  void map(uint16_t first, uint16_t last, PortDevice* device);
  PortDevice* deviceAt(uint16_t port) const { return devices_[port]; }

  uint8_t in8(uint16_t port) {
    PortDevice* d = devices_[port];
    return d ? d->in8(port) : 0xFF;
  }
  void out8(uint16_t port, uint8_t value) {
    if (PortDevice* d = devices_[port]) d->out8(port, value);
  }
  // A word access goes to the device of its first port; where no device sits there the two
  // bytes are served separately, so a device on the high port still sees its byte.
  uint16_t in16(uint16_t port) {
    if (PortDevice* d = devices_[port]) return d->in16(port);
    return uint16_t(0xFF | (in8(uint16_t(port + 1)) << 8));
  }
  void out16(uint16_t port, uint16_t value) {
    if (PortDevice* d = devices_[port]) return d->out16(port, value);
    out8(uint16_t(port + 1), uint8_t(value >> 8));
  }

 private:
  // Zero bytes are the null pointer on every processor this builds for: every port starts
  // unmapped.
  ZeroedArray<PortDevice*> devices_{65536};
};

}  // namespace platform

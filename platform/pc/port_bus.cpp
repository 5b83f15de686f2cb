/*
 * Splits word port accesses into byte accesses and fills the bus's routing table.
 */
#include "platform/pc/port_bus.h"

namespace platform {

uint16_t PortDevice::in16(uint16_t port) {
  uint16_t low = in8(port);
  return uint16_t(low | (in8(uint16_t(port + 1)) << 8));
}

void PortDevice::out16(uint16_t port, uint16_t value) {
  out8(port, uint8_t(value));
  out8(uint16_t(port + 1), uint8_t(value >> 8));
}

void PortBus::map(uint16_t first, uint16_t last, PortDevice* device) {
  // A 16-bit counter would wrap and never end when last is 0xFFFF.
  for (uint32_t p = first; p <= last; ++p) devices_[p] = device;
}

}  // namespace platform

// A GF1 card on a port bus of its own, driven through its ports the way a program drives it:
// voice and register select, 8- and 16-bit data, sample memory through the DRAM port. For the
// card's tests and benchmarks, which need the card without a machine or the player.
#pragma once

#include <cstdint>

#include "platform/pc/gf1/gf1_card.h"
#include "platform/pc/port_bus.h"

namespace testing_support {

struct Gf1Driver {
  explicit Gf1Driver(uint16_t base = 0x220);

  void select(uint8_t voice);
  void write8(uint8_t reg, uint8_t value);
  void write16(uint8_t reg, uint16_t value);
  uint8_t read8(uint8_t reg);
  uint16_t read16(uint8_t reg);
  void poke(uint32_t address, uint8_t value);
  uint8_t peek(uint32_t address);
  // An address register pair: high gets A19..A7, low A6..A0 above a 9-bit fraction.
  void writeAddress(uint8_t highReg, uint32_t address, uint16_t fraction = 0);
  // Chip running, DAC on, line out on, `voices` active.
  void powerUp(int voices = 20);

  platform::PortBus bus;
  platform::Gf1Card card;
  const uint16_t base;
};

}  // namespace testing_support

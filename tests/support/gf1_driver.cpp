/*
 * Turns register and sample memory accesses into port accesses on a private bus where the
 * constructor maps the card. A register access takes two steps, the register number and then the
 * data port, so each helper selects its register afresh. The voice given to select stays in force
 * between calls.
 */
#include "tests/support/gf1_driver.h"

#include "player/card_registers.h"

namespace testing_support {

Gf1Driver::Gf1Driver(uint16_t base) : base(base) { card.mapAt(bus, base); }

void Gf1Driver::select(uint8_t voice) { bus.out8(base + gf1port::voiceSelect, voice); }

void Gf1Driver::write8(uint8_t reg, uint8_t value) {
  bus.out8(base + gf1port::registerSelect, reg);
  bus.out8(base + gf1port::dataHigh, value);
}

void Gf1Driver::write16(uint8_t reg, uint16_t value) {
  bus.out8(base + gf1port::registerSelect, reg);
  bus.out16(base + gf1port::dataLow, value);
}

uint8_t Gf1Driver::read8(uint8_t reg) {
  bus.out8(base + gf1port::registerSelect, reg);
  return bus.in8(base + gf1port::dataHigh);
}

uint16_t Gf1Driver::read16(uint8_t reg) {
  bus.out8(base + gf1port::registerSelect, reg);
  return bus.in16(base + gf1port::dataLow);
}

void Gf1Driver::poke(uint32_t address, uint8_t value) {
  write16(gf1reg::dramAddressLow, uint16_t(address));
  write8(gf1reg::dramAddressHigh, uint8_t(address >> 16));
  bus.out8(base + gf1port::dramData, value);
}

uint8_t Gf1Driver::peek(uint32_t address) {
  write16(gf1reg::dramAddressLow, uint16_t(address));
  write8(gf1reg::dramAddressHigh, uint8_t(address >> 16));
  return bus.in8(base + gf1port::dramData);
}

// With address 0x12345 the high register gets 0x246 and the next one 0x8A00; a fraction above 511
// would spill into the address bits.
void Gf1Driver::writeAddress(uint8_t highReg, uint32_t address, uint16_t fraction) {
  write16(highReg, uint16_t(address >> 7));
  write16(uint8_t(highReg + 1), uint16_t(((address & 0x7F) << 9) | fraction));
}

void Gf1Driver::powerUp(int voices) {
  write8(gf1reg::reset, 0x07);
  // The low bits hold the count less one: 20 voices give 0xD3.
  write8(gf1reg::activeVoices, uint8_t(0xC0 | (voices - 1)));
  bus.out8(base + gf1port::mixControl, 0x01);
}

}  // namespace testing_support

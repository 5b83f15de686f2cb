/*
 * Turns GF1 register accesses into port accesses. Each takes two steps, the register number to the
 * select port and then the data, so no other register may be selected in between. Voice registers
 * also depend on the last selectVoice call.
 */
#include "player/card_registers.h"

#include "platform/pc/pc.h"

uint16_t cardPort = 0;

void selectVoice(uint8_t voice) { pc::out8(uint16_t(cardPort + gf1port::voiceSelect), voice); }

void writeReg8(uint8_t reg, uint8_t value) {
  pc::out8(uint16_t(cardPort + gf1port::registerSelect), reg);
  pc::out8(uint16_t(cardPort + gf1port::dataHigh), value);
}

void writeReg16(uint8_t reg, uint16_t value) {
  pc::out8(uint16_t(cardPort + gf1port::registerSelect), reg);
  pc::out16(uint16_t(cardPort + gf1port::dataLow), value);
}

uint8_t readReg8(uint8_t reg) {
  pc::out8(uint16_t(cardPort + gf1port::registerSelect), reg);
  return pc::in8(uint16_t(cardPort + gf1port::dataHigh));
}

uint16_t readReg16(uint8_t reg) {
  pc::out8(uint16_t(cardPort + gf1port::registerSelect), reg);
  return pc::in16(uint16_t(cardPort + gf1port::dataLow));
}

// The address is split over two registers before the byte goes out: 0x12345 becomes low 0x2345 and
// high 0x01. The mask drops bits above the 20-bit range.
void pokeDram(uint32_t address, uint8_t value) {
  writeReg16(gf1reg::dramAddressLow, uint16_t(address));
  writeReg8(gf1reg::dramAddressHigh, uint8_t((address >> 16) & 0x0F));
  pc::out8(uint16_t(cardPort + gf1port::dramData), value);
}

// Six reads of the mix control port: time for the chip to take a voice stop or address.
void settleDelay() {
  for (int i = 0; i < 6; ++i) (void)pc::in8(uint16_t(cardPort + gf1port::mixControl));
}

void writeMixControl(uint8_t value) { pc::out8(uint16_t(cardPort + gf1port::mixControl), value); }

void readIrqStatus() { (void)pc::in8(uint16_t(cardPort + gf1port::irqStatus)); }

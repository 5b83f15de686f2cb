// The GF1 synthesiser's operations, as port accesses relative to cardPort. The replay and the
// loader reach the card through these and nothing else.
#pragma once

#include <cstdint>

// The card's I/O base: 0x210 to 0x250, chosen at the port question.
extern uint16_t cardPort;

namespace gf1reg {
constexpr uint8_t voiceControl = 0x00;
constexpr uint8_t frequencyControl = 0x01;
constexpr uint8_t loopStartHigh = 0x02;
constexpr uint8_t loopStartLow = 0x03;
constexpr uint8_t loopEndHigh = 0x04;
constexpr uint8_t loopEndLow = 0x05;
constexpr uint8_t rampRate = 0x06;
constexpr uint8_t rampStart = 0x07;
constexpr uint8_t rampEnd = 0x08;
constexpr uint8_t currentVolume = 0x09;
constexpr uint8_t currentHigh = 0x0A;
constexpr uint8_t currentLow = 0x0B;
constexpr uint8_t pan = 0x0C;
constexpr uint8_t rampControl = 0x0D;
constexpr uint8_t activeVoices = 0x0E;
constexpr uint8_t readFlag = 0x80;  // registers are read at their number | 0x80
constexpr uint8_t irqSource = 0x8F;
constexpr uint8_t dramDmaControl = 0x41;
constexpr uint8_t dramAddressLow = 0x43;
constexpr uint8_t dramAddressHigh = 0x44;
constexpr uint8_t timerControl = 0x45;
constexpr uint8_t samplingControl = 0x49;
constexpr uint8_t reset = 0x4C;
}  // namespace gf1reg

// Port offsets from cardPort.
namespace gf1port {
constexpr uint16_t mixControl = 0x000;
constexpr uint16_t irqStatus = 0x006;
constexpr uint16_t voiceSelect = 0x102;
constexpr uint16_t registerSelect = 0x103;
constexpr uint16_t dataLow = 0x104;
constexpr uint16_t dataHigh = 0x105;
constexpr uint16_t dramData = 0x107;
}  // namespace gf1port

void selectVoice(uint8_t voice);
void writeReg8(uint8_t reg, uint8_t value);
void writeReg16(uint8_t reg, uint16_t value);
uint8_t readReg8(uint8_t reg);
uint16_t readReg16(uint8_t reg);
void pokeDram(uint32_t address, uint8_t value);
void settleDelay();
void writeMixControl(uint8_t value);
void readIrqStatus();

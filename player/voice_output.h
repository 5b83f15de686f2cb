// Writing the channel states to the card's voices, with click-free restarts: a voice about to
// be moved to other sample data first ramps toward silence, one interrupt later it is moved,
// started again and ramped up from silence.
#pragma once

#include <array>
#include <cstdint>

// Channel volumes 0..63 in the card's logarithmic format; entry 0 is silence.
extern const std::array<uint16_t, 64> VolumeTable;

// Bit k enables channel k; a channel whose bit is clear plays at volume 0.
extern uint16_t channelMask;

// VolumeTable index of a channel volume scaled by masterVolume, rounded half up.
uint8_t scaledVolume(uint16_t volume);

// The card's two-register form of a 20-bit address: bits 19..7 in the high register's bits
// 12..0, bits 6..0 in the low register's bits 15..9.
uint16_t addressHigh(uint32_t address);
uint16_t addressLow(uint32_t address);
// The low 16 bits of an address read back from the two registers.
uint16_t addressFromRegisters(uint16_t high, uint16_t low);

// 4th interrupt after a tick: ramp every voice that will be moved toward silence.
void rampDownVoices();
// 5th interrupt after a tick: move the voices, write every volume and frequency, then start
// the voices whose notes start.
void updateVoices();

// The pattern commands: what each does on the row tick and on the row's effect ticks.
#pragma once

#include <array>
#include <cstdint>

#include "player/channel_state.h"

namespace effect {
constexpr uint8_t arpeggio = 0x0;
constexpr uint8_t portamentoUp = 0x1;
constexpr uint8_t portamentoDown = 0x2;
constexpr uint8_t tonePortamento = 0x3;
constexpr uint8_t vibrato = 0x4;
constexpr uint8_t tonePortamentoVolumeSlide = 0x5;
constexpr uint8_t vibratoVolumeSlide = 0x6;
constexpr uint8_t tremolo = 0x7;
constexpr uint8_t cue = 0x8;
constexpr uint8_t sampleOffset = 0x9;
constexpr uint8_t volumeSlide = 0xA;
constexpr uint8_t positionJump = 0xB;
constexpr uint8_t setVolume = 0xC;
constexpr uint8_t patternBreak = 0xD;
constexpr uint8_t extended = 0xE;
constexpr uint8_t speedOrTempo = 0xF;

// Sub-commands of 0xE, in the high nibble of the parameter.
constexpr uint8_t finePortamentoUp = 0x1;
constexpr uint8_t finePortamentoDown = 0x2;
constexpr uint8_t panPosition = 0x8;
constexpr uint8_t retrigger = 0x9;
constexpr uint8_t fineVolumeUp = 0xA;
constexpr uint8_t fineVolumeDown = 0xB;
constexpr uint8_t noteCut = 0xC;
constexpr uint8_t noteDelay = 0xD;
}  // namespace effect

// Half a sine wave: entry i is 255 × sin(πi/32), rounded.
extern const std::array<uint8_t, 32> VibratoTable;

// On the row tick, after the channel's cell has been decoded.
void rowEffect(ChannelState& ch, uint16_t channel);
// On each effect tick, for a channel whose command and parameter are not both 0.
void tickEffect(ChannelState& ch, uint16_t channel);

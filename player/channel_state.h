// What the replay knows about one channel; channel k plays on card voice k.
#pragma once

#include <array>
#include <cstdint>

#include "player/module_loader.h"

enum class RestartKind : uint8_t {
  none = 0,
  sampleSwap = 1,  // a sample was named without a note start
  noteStart = 2,
};

struct ChannelState {
  uint32_t sampleStart;      // card address of the current sample's first byte
  uint16_t frequency;        // what the next voice update writes to register 0x01
  uint16_t volume;           // 0..63
  uint16_t previousVolume;   // volume at the start of this tick; the update ramps from it
  uint8_t finetune;          // PeriodTable row, 0..15
  uint16_t loopStart;        // bytes from sampleStart
  uint16_t loopLength;       // bytes
  uint16_t sampleEnd;        // bytes from sampleStart: stop, or jump back to loopStart
  uint16_t period;           // current period; 0 before the first note and after a cut
  uint8_t command;           // 0..15
  uint8_t param;
  uint8_t vibratoPosition;
  uint8_t vibratoDepth;      // 0..15
  uint8_t vibratoSpeed;      // speed × 16
  uint16_t targetPeriod;     // finetuned period of the last note given in a cell
  uint8_t portaSpeed;
  uint16_t rowTick;          // effect ticks since the row tick
  uint8_t sample;            // 1..31, 0 before the first
  uint8_t previousSample;
  std::array<uint16_t, 3> arpeggioPeriods;
  uint8_t arpeggioStep;      // 0..2
  RestartKind restart;
  uint8_t voiceMode;         // 0 play once, 8 loop
  uint16_t startOffset;      // bytes from sampleStart for the next restart or jump; 0 = none
};

extern std::array<ChannelState, kMaxChannels> channels;

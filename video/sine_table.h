// One turn of sines and cosines in 4096 entries, rebuilt by each scene that uses it in the
// 16384-byte sineBlock: entry k at byte 4k (sine) and 4k + 2 (cosine), signed 16-bit.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/memory.h"

struct SineEntry {
  int16_t sin;
  int16_t cos;
};
static_assert(sizeof(SineEntry) == 4);

// 1025 pairs for a quarter turn inclusive: floor(28671 sin), floor(32767 cos).
extern const std::array<SineEntry, 1025> QuarterWave;

constexpr uint16_t kSineBlockParagraphs = 1024;

// The block of the table, held from start-up to shut-down.
extern BlockHandle sineBlock;

// The video operations' state as a freshly loaded program finds it: no sine block.
void resetVideo();

// The table in sineBlock.
SineEntry* sineTable();
// Fills the table; `scaledSine` gives the sine column the amplitude 28671 instead of 32767.
void buildSineTable(bool scaledSine);

// The dot tunnel's precomputed geometry: six spiral variants of 4096 dots each, the path that
// bends the tunnel, and the blue gradient its dots are drawn in.
#pragma once

#include <array>
#include <cstdint>

#include "video/sine_table.h"

constexpr int kTunnelSlots = 4096;  // slot 0 nearest, slot 4095 farthest
constexpr int kSpiralVariants = 6;

// A dot's screen column (x + 160) and row offset ((y + 100) * 320); both may lie off screen.
// Two variants share one block of 3072 paragraphs.
struct SpiralVariant {
  int16_t column[kTunnelSlots];
  int32_t rowOffset[kTunnelSlots];
};
static_assert(sizeof(SpiralVariant) == 24576);
constexpr uint16_t kSpiralPairParagraphs = 2 * sizeof(SpiralVariant) / 16;

// 768 entries of dx and dy * 320; entries k, k + 256 and k + 512 are equal, so 513 entries
// can be read from any start 0..255.
constexpr int kPathSteps = 256;
constexpr int kPathEntries = 3 * kPathSteps;
struct PathTable {
  int16_t dx[kPathEntries];
  int32_t dyRows[kPathEntries];
};
static_assert(sizeof(PathTable) == 4608);
constexpr uint16_t kPathParagraphs = sizeof(PathTable) / 16;

// DAC entries 1..64, R, G, B each: blue only.
constexpr int kGradientEntries = 64;
extern const std::array<uint8_t, 3 * kGradientEntries> TunnelGradient;

void loadTunnelGradient();

// The radius of the ring of step i (0 farthest .. 4095 nearest): 41 up to 272 pixels.
int spiralRadius(int i);
// Fills one variant from its sub-step accumulator and gives the accumulator it ends with.
int buildSpiralVariant(SpiralVariant& variant, int v, int accumulator, const SineEntry* sine);
// variants[v] for v = 0..5; 2b and 2b + 1 run on one accumulator starting at 128 b.
void buildSpirals(SpiralVariant* const variants[kSpiralVariants], const SineEntry* sine);
void buildPath(PathTable& path, const SineEntry* sine);

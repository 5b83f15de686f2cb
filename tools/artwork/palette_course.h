// Palettes drawn as smooth courses through a few fixed rows: each component follows a
// monotone cubic through its key entries, so it passes every key exactly and never
// overshoots between two of them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace artwork {

struct PaletteKey {
  int entry;
  int r, g, b;
};

// Keys in ascending entry order, the first at entry 0 and the last at entry 255.
std::array<uint8_t, 768> paletteThrough(const std::vector<PaletteKey>& keys);

struct LevelKey {
  int entry;
  double level;
};

// One component's course over the 256 entries as the same monotone cubic through its keys
// (at least two, in ascending entry order); before the first key and after the last it holds
// that key's level. Not rounded.
std::array<double, 256> courseThrough(const std::vector<LevelKey>& keys);

}  // namespace artwork

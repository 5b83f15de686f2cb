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

}  // namespace artwork

// Stand-ins for the morph scene's built-in artwork until its generator lands: a ring and a
// cross for the two logo masks, and a ramp through the palette's telling entries.
#include <cstdlib>

#include "scenes/morph/logo_masks.h"
#include "scenes/morph/morph_palette.h"

namespace {

using Mask = std::array<uint8_t, kLogoRows * kLogoCells>;

// Doubled coordinates put the centre between cells without fractions, and the factor 3 makes a
// cell step weigh three times a row step. Cell (37, 40) has dx 0 and dy 99, between 50 and 130, so
// it is set; (37, 24) falls in the hole.
Mask makeRing() {
  Mask m{};
  for (int r = 0; r < kLogoRows; ++r) {
    for (int c = 0; c < kLogoCells; ++c) {
      int dx = 2 * r - (kLogoRows - 1), dy = 3 * (2 * c - (kLogoCells - 1));
      int d2 = dx * dx + dy * dy;
      m[std::size_t(r * kLogoCells + c)] = d2 > 50 * 50 && d2 < 130 * 130;
    }
  }
  return m;
}

// The bars cover rows 30 to 44 and cells 19 to 29.
Mask makeCross() {
  Mask m{};
  for (int r = 0; r < kLogoRows; ++r) {
    for (int c = 0; c < kLogoCells; ++c) {
      m[std::size_t(r * kLogoCells + c)] = std::abs(r - 37) < 8 || std::abs(c - 24) < 6;
    }
  }
  return m;
}

Palette makeRamp() {
  struct Key {
    int index, r, g, b;
  } keys[] = {{0, 0, 0, 0},       {64, 2, 2, 11},     {128, 4, 4, 21},  {160, 13, 15, 32},
              {192, 19, 26, 42},  {224, 24, 36, 53},  {254, 23, 46, 63}, {255, 23, 46, 63}};
  Palette p{};
  for (std::size_t k = 0; k + 1 < std::size(keys); ++k) {
    const Key& a = keys[k];
    const Key& b = keys[k + 1];
    // Neighbouring spans both write their shared key, with equal values. Key indices must rise
    // strictly or span would be 0. Entry 32, halfway to key 64, becomes (1, 1, 5).
    for (int i = a.index; i <= b.index; ++i) {
      int span = b.index - a.index, t = i - a.index;
      p[std::size_t(i * 3)] = uint8_t(a.r + (b.r - a.r) * t / span);
      p[std::size_t(i * 3 + 1)] = uint8_t(a.g + (b.g - a.g) * t / span);
      p[std::size_t(i * 3 + 2)] = uint8_t(a.b + (b.b - a.b) * t / span);
    }
  }
  return p;
}

}  // namespace

const Mask ArchedMask = makeRing();
const Mask FlatMask = makeCross();
const Palette MorphPalette = makeRamp();

// Reduces a rendered picture to 256 colours of 6-bit DAC levels: a palette chosen for the
// picture (median cut refined by k-means, weighted toward the eye's sensitivity), then
// serpentine Floyd-Steinberg error diffusion against the palette's exact 6-bit colours.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/artwork/picture_render.h"

namespace artwork {

struct IndexedPicture {
  std::array<uint8_t, 768> palette{};  // R, G, B 0..63, entries sorted from dark to light
  std::vector<uint8_t> pixels;         // 320 x 200 palette indices, rows from the top
};

IndexedPicture quantise(const RgbImage& image);

}  // namespace artwork

/*
 * Converts an adapter picture to host colours. The 256 DAC entries are converted once into a
 * table, so each pixel costs a lookup instead of three level conversions.
 */
#include "platform/host/picture/rgb_frame.h"

#include <array>

namespace platform {

void toRgb(const VgaPicture& picture, RgbFrame& out) {
  std::array<uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const uint8_t* rgb = &picture.dac[i * 3];
    colours[i] = hostLevel(rgb[0]) << 16 | hostLevel(rgb[1]) << 8 | hostLevel(rgb[2]);
  }
  out.width = picture.width;
  out.height = picture.height;
  out.pixels.resize(picture.pixels.size());
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) out.pixels[i] = colours[picture.pixels[i]];
}

RgbFrame toRgb(const VgaPicture& picture) {
  RgbFrame out;
  toRgb(picture, out);
  return out;
}

}  // namespace platform

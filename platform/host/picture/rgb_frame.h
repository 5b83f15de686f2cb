// A picture in host colours, and how the adapter's picture becomes one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/vga/vga.h"

namespace platform {

// 0x00RRGGBB per pixel, rows top to bottom.
struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // Has a size and exactly one pixel for each place of it.
  bool complete() const {
    return width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height);
  }
  friend bool operator==(const RgbFrame&, const RgbFrame&) = default;
};

// A 6-bit DAC level as an 8-bit host level: 0 is 0, 63 is 255, evenly between.
constexpr uint32_t hostLevel(uint8_t level6) { return (uint32_t(level6 & 0x3F) * 255 + 31) / 63; }

// Each pixel's DAC entry in host colours.
void toRgb(const VgaPicture& picture, RgbFrame& out);
RgbFrame toRgb(const VgaPicture& picture);

}  // namespace platform

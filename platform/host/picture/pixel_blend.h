// Two rows of 0x00RRGGBB pixels mixed with the weight w of the second (0 to 256), channel by
// channel and rounded: (a·(256 − w) + b·w + 128) / 256. Worked in bytes and 16-bit products
// (they stay below 65 536), so that the loop vectorises without 32-bit multiplies.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline void blendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, std::size_t pixels) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t wb = uint16_t(w), wa = uint16_t(256 - w);
  for (std::size_t i = 0; i < pixels * sizeof(uint32_t); ++i) {
    po[i] = uint8_t(uint16_t(uint16_t(pa[i] * wa) + uint16_t(pb[i] * wb) + 0x80) >> 8);
  }
}

}  // namespace platform

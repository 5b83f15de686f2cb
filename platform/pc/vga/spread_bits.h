// Bytes of eight pixels at a time: the scan-out's tables for putting a character clock's
// pixels together as one 64-bit word.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace platform {

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// For each byte, its eight bits spread over eight bytes (0 or 1), bit 7 in the byte stored
// first. OR-ing the spreads of the four planes' bytes, each shifted by its plane's number, gives
// the eight 4-bit pixels of a character clock one per byte, in the order they are shown; times
// 0xFF, a spread is a mask that picks the foreground's bytes of a text glyph's row.
inline constexpr std::array<uint64_t, 256> kBitsSpread = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    for (int i = 0; i < 8; ++i) {
      if (b >> (7 - i) & 1) t[std::size_t(b)] |= uint64_t(1) << (kLittleEndian ? 8 * i : 8 * (7 - i));
    }
  }
  return t;
}();

}  // namespace platform

// The text mode character set: 256 glyphs of 8x16 pixels in code page 437 order, one byte per
// glyph row with the most significant bit leftmost. Generated at build time (tools/font).
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int kGlyphHeight = 16;
using Glyph = std::array<uint8_t, kGlyphHeight>;
extern const std::array<Glyph, 256> kTextFont;

}  // namespace platform

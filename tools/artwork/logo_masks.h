// The morph scene's two logo masks, drawn as thick rounded strokes on the 75 x 48 cell grid:
// row r runs left to right across the word, cell c from top to bottom, cell (r, c) at 48 r + c.
#pragma once

#include <array>
#include <cstdint>

namespace artwork {

constexpr int kMaskRows = 75;
constexpr int kMaskCells = 48;
using LogoMask = std::array<uint8_t, kMaskRows * kMaskCells>;

// One word in capitals (letters D, E, I, L, O, P, T) above a wave line.
LogoMask drawLogoWord(const char* word);

}  // namespace artwork

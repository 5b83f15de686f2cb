// The title picture: a 768-byte Palette, then 76 rows of 171 pixels (row r at 768 + 171 r).
// Entry 0 is black and about half of the pixels are 0.
#pragma once

#include <array>
#include <cstdint>

constexpr int kTitleWidth = 171;
constexpr int kTitleHeight = 76;
constexpr int kTitlePixelsOffset = 768;

extern const std::array<uint8_t, 768 + kTitleWidth * kTitleHeight> TitlePicture;

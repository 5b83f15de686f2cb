// The disc scene's shape and paths: the top row of each of a disc's 32 left columns, and
// the two sine paths (one entry per degree) the discs travel along.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<uint8_t, 32> DiscProfile;
// 63.5 + 63.5 sin(i degrees), to the nearest integer: 0..127.
extern const std::array<int16_t, 360> DiscPathX;
// 33.5 + 33.5 sin(i degrees), to the nearest integer: 0..67.
extern const std::array<int16_t, 360> DiscPathY;

// Code page 437, the PC's character set, as Unicode code points.
#pragma once

#include <array>
#include <cstdint>

// Unicode code point of each of the 256 characters (0 for character 0, which is blank).
extern const std::array<char32_t, 256> kCp437ToUnicode;

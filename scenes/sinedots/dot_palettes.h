// The sine-dot scene's four palettes, one per variant (index 0 for variant 1): each rises from
// black to its brightest colour near entry 128..160 and falls back to black at 255, so a
// count that wraps passes through dark colours.
#pragma once

#include <array>

#include "video/screen.h"

extern const std::array<Palette, 4> DotPalettes;

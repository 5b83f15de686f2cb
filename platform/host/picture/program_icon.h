// The program's icon: a starfish in a pool, on a dark rounded square. One drawing, given as a
// few shapes, both rasterised (straight RGBA, 0xAARRGGBB, row by row) and written as SVG, so
// that the small sizes, the large ones and the scalable icon show the same thing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::vector<uint32_t> drawIcon(int size);
std::string iconSvg();

}  // namespace platform

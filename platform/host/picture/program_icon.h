// The program's icon, drawn from the title picture: the word on a dark rounded square, as
// straight RGBA (0xAARRGGBB) pixels, row by row.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

std::vector<uint32_t> drawIcon(int size);

}  // namespace platform

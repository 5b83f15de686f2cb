// BT.709 studio-range 4:2:0 straight from the formula in floating point, pixel by pixel: what
// the recorder's integer conversion must match within one level, and its yardstick of speed.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

void formulaYuv420(const std::vector<uint32_t>& rgb, int width, int height, std::vector<uint8_t>& out);

}  // namespace testing_support

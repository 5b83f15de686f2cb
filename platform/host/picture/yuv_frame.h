// Pictures for the video encoder: 0x00RRGGBB pixels to planar 4:2:0 YCbCr in the BT.709 studio
// range that HD video players expect (the encoder is then told so), chroma the mean of each 2×2
// block. Done here, the pipe to the encoder carries 1.5 bytes a pixel instead of 4.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// `rgb` holds width × height pixels, both even; `out` receives Y, then Cb, then Cr.
void rgbToYuv420(const std::vector<uint32_t>& rgb, int width, int height, std::vector<uint8_t>& out);
// A band of the same: `rows` rows of `rgb` (an even number, the first of them row `firstRow` of
// the frame, even too) into their places in `frame`, a width × height frame laid out as above.
void rgbRowsToYuv420(const uint32_t* rgb, int width, int height, int firstRow, int rows, uint8_t* frame);

}  // namespace platform

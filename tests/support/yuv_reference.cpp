/*
 * Turns packed 0xRRGGBB pixels into three consecutive planes, luma at full size, then Cb and Cr at
 * a quarter of it, with each chroma sample computed from the mean of a 2 x 2 block.
 */
#include "tests/support/yuv_reference.h"

namespace testing_support {

void formulaYuv420(const std::vector<uint32_t>& rgb, int width, int height, std::vector<uint8_t>& out) {
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  out.resize(w * h * 3 / 2);
  auto channel = [](uint32_t p, int shift) { return double((p >> shift) & 0xFF); };
  auto luma = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
  for (std::size_t i = 0; i < w * h; ++i) {
    uint32_t p = rgb[i];
    // The added half makes the cast round to nearest: white gives 16.5 + 219 = 235.5, stored as
    // 235.
    out[i] = uint8_t(16.5 + 219.0 / 255 * luma(channel(p, 16), channel(p, 8), channel(p, 0)));
  }
  uint8_t* cb = out.data() + w * h;
  uint8_t* cr = cb + w * h / 4;
  for (std::size_t row = 0; row < h / 2; ++row) {
    for (std::size_t col = 0; col < w / 2; ++col) {
      double r = 0, g = 0, b = 0;
      std::size_t top = 2 * row * w + 2 * col;
      for (std::size_t k : {top, top + 1, top + w, top + w + 1}) {
        r += channel(rgb[k], 16) / 4;
        g += channel(rgb[k], 8) / 4;
        b += channel(rgb[k], 0) / 4;
      }
      double y = luma(r, g, b);
      // 1.8556 is 2 * (1 - 0.0722), which keeps the quotient within 127.5 either way: pure blue
      // gives 240.
      cb[row * (w / 2) + col] = uint8_t(128.5 + 224.0 / 255 * (b - y) / 1.8556);
      cr[row * (w / 2) + col] = uint8_t(128.5 + 224.0 / 255 * (r - y) / 1.5748);
    }
  }
}

}  // namespace testing_support

#include "platform/host/picture/program_icon.h"

#include <algorithm>
#include <cmath>

#include "video/title_picture.h"

namespace platform {

namespace {

constexpr int kSubsamples = 8;             // per axis, per icon pixel
constexpr double kPixelAspect = 1.2;       // a 320x200 pixel is 1.2 times as tall as wide
constexpr double kCornerRadius = 0.18;     // of the icon's size
constexpr double kWordWidth = 0.94;        // of the icon's size
constexpr double kBacking[3] = {8, 12, 30};  // the square behind the word

double level(int index, int component) {
  int v = TitlePicture[std::size_t(index * 3 + component)];  // 6-bit DAC level
  return double((v << 2) | (v >> 4));
}

// Inside the rounded square of side 1 at (x, y) in [0, 1)?
bool insideSquare(double x, double y) {
  double r = kCornerRadius;
  double dx = std::max({r - x, 0.0, x - (1 - r)});
  double dy = std::max({r - y, 0.0, y - (1 - r)});
  return dx * dx + dy * dy <= r * r;
}

}  // namespace

std::vector<uint32_t> drawIcon(int size) {
  std::vector<uint32_t> pixels(std::size_t(size) * std::size_t(size));
  const double wordHeight = kWordWidth * kTitleHeight * kPixelAspect / kTitleWidth;
  const double left = (1 - kWordWidth) / 2, top = (1 - wordHeight) / 2;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double sum[3] = {0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          double x = (px + (sx + 0.5) / kSubsamples) / size, y = (py + (sy + 0.5) / kSubsamples) / size;
          if (!insideSquare(x, y)) continue;
          ++covered;
          int tx = int((x - left) / kWordWidth * kTitleWidth);
          int ty = int((y - top) / wordHeight * kTitleHeight);
          int index = 0;
          if (x >= left && y >= top && tx < kTitleWidth && ty < kTitleHeight)
            index = TitlePicture[std::size_t(kTitlePixelsOffset + ty * kTitleWidth + tx)];
          for (int k = 0; k < 3; ++k) sum[k] += index ? level(index, k) : kBacking[k];
        }
      }
      uint32_t argb = 0;
      if (covered) {
        uint32_t alpha = uint32_t(std::lround(255.0 * covered / (kSubsamples * kSubsamples)));
        argb = alpha << 24;
        for (int k = 0; k < 3; ++k) argb |= uint32_t(std::lround(sum[k] / covered)) << (16 - 8 * k);
      }
      pixels[std::size_t(py) * std::size_t(size) + std::size_t(px)] = argb;
    }
  }
  return pixels;
}

}  // namespace platform

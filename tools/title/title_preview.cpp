// Shows the title picture as the viewer sees it: on the 320x200 screen at its place, shown at
// 4:3, finished and at steps of its fade-in from black (each component minus s).
//   title_preview DIR  ->  DIR/title.png            the screen, 1280x960
//                          DIR/title_fade_S.png     the screen at fade step S
//                          DIR/title_closeup.png    the picture alone, 5x6 screen pixels each
//                          DIR/title_fade.png       close-ups of eight fade steps
#include <array>
#include <cstdio>
#include <string>

#include "platform/host/picture/png_writer.h"
#include "video/title_picture.h"

namespace {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kTitleX = 75;  // window byte 16075: row 50, column 75
constexpr int kTitleY = 50;
constexpr int kOutWidth = 1280;
constexpr int kOutHeight = 960;
constexpr int kPrescale = 4;  // 1280x800, then a linear stretch to 960 rows
constexpr int kCloseX = 5;    // 5:6 keeps the 1.2 pixel aspect
constexpr int kCloseY = 6;
constexpr std::array<int, 8> kStripSteps{56, 48, 40, 32, 24, 16, 8, 0};
constexpr std::array<int, 3> kScreenSteps{48, 32, 16};

// The DAC as it stands at fade step s, widened to 8 bits the way a VGA's 6-bit levels show.
std::array<uint32_t, 256> fadedColours(int s) {
  std::array<uint32_t, 256> rgb{};
  for (int i = 0; i < 256; ++i) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      int p = TitlePicture[std::size_t(i * 3 + k)];
      uint32_t level = uint32_t(p > s ? p - s : 0);
      c[k] = (level << 2) | (level >> 4);
    }
    rgb[std::size_t(i)] = (c[0] << 16) | (c[1] << 8) | c[2];
  }
  return rgb;
}

uint8_t titlePixel(int x, int y) {
  return TitlePicture[std::size_t(kTitlePixelsOffset + y * kTitleWidth + x)];
}

uint8_t screenPixel(int x, int y) {
  int tx = x - kTitleX, ty = y - kTitleY;
  if (tx < 0 || ty < 0 || tx >= kTitleWidth || ty >= kTitleHeight) return 0;
  return titlePixel(tx, ty);
}

uint32_t blend(uint32_t a, uint32_t b, double f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= uint32_t(ca + (cb - ca) * f + 0.5) << shift;
  }
  return out;
}

platform::RgbFrame screen(int s) {
  std::array<uint32_t, 256> colours = fadedColours(s);
  platform::RgbFrame frame{kOutWidth, kOutHeight, std::vector<uint32_t>(std::size_t(kOutWidth) * kOutHeight)};
  const double rowsPerOut = double(kScreenHeight * kPrescale) / kOutHeight;
  for (int y = 0; y < kOutHeight; ++y) {
    double pos = (y + 0.5) * rowsPerOut - 0.5;
    int row = pos < 0 ? 0 : int(pos);
    double f = pos < 0 ? 0 : pos - row;
    int above = row / kPrescale;
    int below = std::min(row + 1, kScreenHeight * kPrescale - 1) / kPrescale;
    for (int x = 0; x < kOutWidth; ++x) {
      int sx = x / kPrescale;
      frame.pixels[std::size_t(y) * kOutWidth + std::size_t(x)] =
          blend(colours[screenPixel(sx, above)], colours[screenPixel(sx, below)], f);
    }
  }
  return frame;
}

// Close-ups of several fade steps, two to a row.
platform::RgbFrame closeups(const int* steps, int count) {
  int columns = count < 2 ? 1 : 2;
  int rows = (count + columns - 1) / columns;
  int w = kTitleWidth * kCloseX, h = kTitleHeight * kCloseY;
  platform::RgbFrame frame{w * columns, h * rows, std::vector<uint32_t>(std::size_t(w * columns) * std::size_t(h * rows))};
  for (int n = 0; n < count; ++n) {
    std::array<uint32_t, 256> colours = fadedColours(steps[n]);
    int ox = (n % columns) * w, oy = (n / columns) * h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        frame.pixels[std::size_t(oy + y) * std::size_t(frame.width) + std::size_t(ox + x)] =
            colours[titlePixel(x / kCloseX, y / kCloseY)];
      }
    }
  }
  return frame;
}

bool save(const std::string& path, const platform::RgbFrame& frame) {
  if (platform::writePng(path, frame)) return true;
  std::fprintf(stderr, "title_preview: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: title_preview DIR\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  bool ok = save(dir + "title.png", screen(0));
  for (int s : kScreenSteps) ok = save(dir + "title_fade_" + std::to_string(s) + ".png", screen(s)) && ok;
  const int finished = 0;
  ok = save(dir + "title_closeup.png", closeups(&finished, 1)) && ok;
  ok = save(dir + "title_fade.png", closeups(kStripSteps.data(), int(kStripSteps.size()))) && ok;
  return ok ? 0 : 1;
}

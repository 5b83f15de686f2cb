#include "platform/host/picture/yuv_frame.h"

namespace platform {

namespace {

// BT.709: Y' = 0.2126 R' + 0.7152 G' + 0.0722 B'; Cb = (B' - Y') / 1.8556; Cr = (R' - Y') / 1.5748;
// Y' to 16..235 and Cb, Cr to 16..240 around 128. Coefficients scaled by 2^16 for 8-bit input.
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
constexpr double kYScale = 219.0 / 255.0, kCScale = 224.0 / 255.0;
constexpr int kShift = 16;
constexpr int32_t fixed(double v) { return int32_t(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }

constexpr int32_t kYR = fixed(kYScale * kR), kYG = fixed(kYScale * kG), kYB = fixed(kYScale * kB);
constexpr int32_t kCbR = fixed(-kCScale * kR / 1.8556), kCbG = fixed(-kCScale * kG / 1.8556), kCbB = fixed(kCScale * 0.5);
constexpr int32_t kCrR = fixed(kCScale * 0.5), kCrG = fixed(-kCScale * kG / 1.5748), kCrB = fixed(-kCScale * kB / 1.5748);
constexpr int32_t kRound = 1 << (kShift - 1);
constexpr int32_t kYOffset = (16 << kShift) + kRound;
constexpr int32_t kCOffset = (128 << (kShift + 2)) + (kRound << 2);

inline int32_t red(uint32_t p) { return int32_t((p >> 16) & 0xFF); }
inline int32_t green(uint32_t p) { return int32_t((p >> 8) & 0xFF); }
inline int32_t blue(uint32_t p) { return int32_t(p & 0xFF); }
inline uint8_t luma(uint32_t p) { return uint8_t((kYR * red(p) + kYG * green(p) + kYB * blue(p) + kYOffset) >> kShift); }

}  // namespace

// One pass over each pair of rows: the four luma samples of every 2×2 block and its two chroma
// samples together, so that each pixel is read once. Plain 32-bit integer arithmetic, which the
// compiler vectorises; built a second time for AVX2, taken where the processor has it (a frame
// of 1440 × 1080 is 1.5 M pixels, 70 times a second). One build under ThreadSanitizer, whose
// runtime is not up yet when the loader runs the resolver.
#if !defined(TIDEPOOL_NO_FUNCTION_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void rgbRowsToYuv420(const uint32_t* rgb, int width, int height, int firstRow, int rows, uint8_t* frame) {
  const std::size_t w = std::size_t(width), h = std::size_t(height), half = w / 2;
  uint8_t* y = frame;
  uint8_t* cb = y + w * h;
  uint8_t* cr = cb + w * h / 4;
  const std::size_t firstPair = std::size_t(firstRow) / 2;
  for (std::size_t pair = 0; pair < std::size_t(rows) / 2; ++pair) {
    const std::size_t row = firstPair + pair;
    const uint32_t* __restrict top = rgb + 2 * pair * w;
    const uint32_t* __restrict bottom = top + w;
    uint8_t* __restrict yTop = y + 2 * row * w;
    uint8_t* __restrict yBottom = yTop + w;
    uint8_t* __restrict cbRow = cb + row * half;
    uint8_t* __restrict crRow = cr + row * half;
    for (std::size_t i = 0; i < w; ++i) {
      yTop[i] = luma(top[i]);
      yBottom[i] = luma(bottom[i]);
    }
    for (std::size_t col = 0; col < half; ++col) {
      uint32_t a = top[2 * col], b = top[2 * col + 1], c = bottom[2 * col], d = bottom[2 * col + 1];
      // Sums of four: the coefficients take the mean with two more bits of shift.
      int32_t r = red(a) + red(b) + red(c) + red(d);
      int32_t g = green(a) + green(b) + green(c) + green(d);
      int32_t bl = blue(a) + blue(b) + blue(c) + blue(d);
      cbRow[col] = uint8_t((kCbR * r + kCbG * g + kCbB * bl + kCOffset) >> (kShift + 2));
      crRow[col] = uint8_t((kCrR * r + kCrG * g + kCrB * bl + kCOffset) >> (kShift + 2));
    }
  }
}

void rgbToYuv420(const std::vector<uint32_t>& rgb, int width, int height, std::vector<uint8_t>& out) {
  out.resize(std::size_t(width) * std::size_t(height) * 3 / 2);
  rgbRowsToYuv420(rgb.data(), width, height, 0, height, out.data());
}

}  // namespace platform

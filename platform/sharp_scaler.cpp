#include "platform/sharp_scaler.h"

#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kOne = 256;

uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0 || a == b) return a;
  uint32_t rb = ((a & 0xFF00FF) * (kOne - w) + (b & 0xFF00FF) * w + 0x800080) >> 8;
  uint32_t g = ((a & 0x00FF00) * (kOne - w) + (b & 0x00FF00) * w + 0x008000) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

void SharpScaler::prepare(int nativeWidth, int nativeHeight) {
  auto convert = [](const std::vector<ScaleTap>& taps) {
    std::vector<Tap> out;
    for (const ScaleTap& t : taps) {
      uint32_t w = t.first == t.second ? 0 : uint32_t(std::lround(t.weight * float(kOne)));
      out.push_back({t.first, t.second, w});
    }
    return out;
  };
  xs_ = convert(sharpScaleTaps(nativeWidth, outW_));
  ys_ = convert(sharpScaleTaps(nativeHeight, outH_));
  nativeW_ = nativeWidth;
  nativeH_ = nativeHeight;
  rows_.assign(std::size_t(nativeHeight) * std::size_t(outW_), 0);
}

void SharpScaler::scale(const RgbFrame& source, std::vector<uint32_t>& out) {
  out.assign(std::size_t(outW_) * std::size_t(outH_), 0);
  if (source.width <= 0 || source.height <= 0 ||
      source.pixels.size() != std::size_t(source.width) * std::size_t(source.height)) {
    return;  // nothing to show yet: black
  }
  if (source.width != nativeW_ || source.height != nativeH_) prepare(source.width, source.height);
  for (int y = 0; y < nativeH_; ++y) {
    const uint32_t* src = &source.pixels[std::size_t(y) * std::size_t(nativeW_)];
    uint32_t* dst = &rows_[std::size_t(y) * std::size_t(outW_)];
    for (int x = 0; x < outW_; ++x) {
      const Tap& t = xs_[std::size_t(x)];
      dst[x] = blend(src[t.first], src[t.second], t.weight);
    }
  }
  for (int y = 0; y < outH_; ++y) {
    const Tap& t = ys_[std::size_t(y)];
    const uint32_t* a = &rows_[std::size_t(t.first) * std::size_t(outW_)];
    uint32_t* dst = &out[std::size_t(y) * std::size_t(outW_)];
    if (t.weight == 0) {
      std::memcpy(dst, a, std::size_t(outW_) * sizeof(uint32_t));
      continue;
    }
    const uint32_t* b = &rows_[std::size_t(t.second) * std::size_t(outW_)];
    for (int x = 0; x < outW_; ++x) dst[x] = blend(a[x], b[x], t.weight);
  }
}

}  // namespace platform

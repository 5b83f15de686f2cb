/*
 * Scales a picture in two passes: each native row is stretched to the output width into rows_,
 * then each output row is copied or mixed from one or two of those. scale sizes the output and
 * hands over to scaleInto, which calls prepare when the native size changes. prepare builds the
 * column and row tables that both passes read, so it has to run before them.
 */
#include "platform/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kOne = 256;

// Two rows mixed with the weight w of the second (0 to 256), channel by channel and rounded, in
// 16 bits (the products stay below 65 536) so that it vectorises without 32-bit multiplies.
void blendRow(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* out, std::size_t pixels) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t wb = uint16_t(w), wa = uint16_t(kOne - w);
  for (std::size_t i = 0; i < pixels * sizeof(uint32_t); ++i) {
    // The weights add up to 256, so the largest sum is 255 × 256 + 128 = 65 408, which fits 16
    // bits. Levels 100 and 200 with w = 64 give (19 200 + 12 800 + 128) >> 8 = 125.
    po[i] = uint8_t(uint16_t(uint16_t(pa[i] * wa) + uint16_t(pb[i] * wb) + 0x80) >> 8);
  }
}

}  // namespace

void SharpScaler::prepare(int nativeWidth, int nativeHeight) {
  auto convert = [](const std::vector<ScaleTap>& taps) {
    std::vector<Tap> out;
    for (const ScaleTap& t : taps) {
      // A tap with both ends on one pixel gets weight 0, which selects the plain copy. Otherwise
      // 0.3 becomes 77.
      uint32_t w = t.first == t.second ? 0 : uint32_t(std::lround(t.weight * float(kOne)));
      out.push_back({t.first, t.second, w});
    }
    return out;
  };
  std::vector<Tap> xs = convert(sharpScaleTaps(nativeWidth, outW_));
  firstX_.clear();
  secondX_.clear();
  weightsX_.clear();
  wholeX_ = true;
  for (const Tap& t : xs) {
    firstX_.push_back(t.first);
    secondX_.push_back(t.second);
    // One copy for each of the pixel's four bytes, so that scaleAcross can index weights and bytes
    // alike.
    weightsX_.insert(weightsX_.end(), sizeof(uint32_t), uint16_t(t.weight));
    // A single mixed column sends whole rows through the slower path.
    if (t.weight != 0) wholeX_ = false;
  }
  left_.resize(xs.size());
  right_.resize(xs.size());
  ys_ = convert(sharpScaleTaps(nativeHeight, outH_));
  nativeW_ = nativeWidth;
  nativeH_ = nativeHeight;
  rows_.assign(std::size_t(nativeHeight) * std::size_t(outW_), 0);
}

void SharpScaler::scaleAcross(const uint32_t* src, uint32_t* dst) {
  const std::size_t n = std::size_t(outW_);  // a local: the stores below could alias a member
  const int* first = firstX_.data();
  if (wholeX_) {
    for (std::size_t x = 0; x < n; ++x) dst[x] = src[first[x]];
    return;
  }
  const int* second = secondX_.data();
  uint32_t* left = left_.data();
  uint32_t* right = right_.data();
  for (std::size_t x = 0; x < n; ++x) {
    // Gathering the scattered pixels first leaves the mixing loop with consecutive bytes only.
    left[x] = src[first[x]];
    right[x] = src[second[x]];
  }
  // Mixed as blendRow does, with each column's weight.
  const auto* pa = reinterpret_cast<const uint8_t*>(left);
  const auto* pb = reinterpret_cast<const uint8_t*>(right);
  const uint16_t* wb = weightsX_.data();
  auto* po = reinterpret_cast<uint8_t*>(dst);
  for (std::size_t i = 0; i < n * sizeof(uint32_t); ++i) {
    po[i] = uint8_t(uint16_t(uint16_t(pa[i] * uint16_t(kOne - wb[i])) + uint16_t(pb[i] * wb[i]) + 0x80) >> 8);
  }
}

void SharpScaler::scale(const RgbFrame& source, std::vector<uint32_t>& out) {
  out.resize(std::size_t(outW_) * std::size_t(outH_));
  if (!scaleInto(source, out.data(), std::size_t(outW_))) std::fill(out.begin(), out.end(), 0);  // nothing to show yet: black
}

// pitch counts pixels, not bytes, from one output row to the next. On false, nothing has been
// written to out.
bool SharpScaler::scaleInto(const RgbFrame& source, uint32_t* out, std::size_t pitch) {
  if (source.width <= 0 || source.height <= 0 || outW_ <= 0 || outH_ <= 0 ||
      source.pixels.size() != std::size_t(source.width) * std::size_t(source.height)) {
    return false;
  }
  if (source.width != nativeW_ || source.height != nativeH_) prepare(source.width, source.height);
  // All native rows come first, since an output row may need the one after its own.
  for (int y = 0; y < nativeH_; ++y) {
    scaleAcross(&source.pixels[std::size_t(y) * std::size_t(nativeW_)], &rows_[std::size_t(y) * std::size_t(outW_)]);
  }
  for (int y = 0; y < outH_; ++y) {
    const Tap& t = ys_[std::size_t(y)];
    const uint32_t* a = &rows_[std::size_t(t.first) * std::size_t(outW_)];
    uint32_t* dst = out + std::size_t(y) * pitch;
    if (t.weight == 0) {
      std::memcpy(dst, a, std::size_t(outW_) * sizeof(uint32_t));
      continue;
    }
    blendRow(a, &rows_[std::size_t(t.second) * std::size_t(outW_)], t.weight, dst, std::size_t(outW_));
  }
  return true;
}

}  // namespace platform

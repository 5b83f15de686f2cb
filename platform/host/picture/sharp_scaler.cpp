/*
 * Scales frames to the output size in software, keeping its tables between calls while the native
 * size stays the same. prepare turns the taps into per-column arrays and a list of row taps;
 * scaleRowsTo walks the output rows, gets native rows scaled across from scaledRow and blends two
 * of them where the weight asks for it. Two scaled rows are kept, and cachedFrom_ and nextRow_
 * tell whether they may be reused. scaleInto starts afresh at each call, while scaleRows lets
 * consecutive bands of one frame share them.
 */
#include "platform/host/picture/sharp_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/picture/copy_past_cache.h"
#include "platform/host/picture/pixel_blend.h"

namespace platform {

namespace {

constexpr uint32_t kOne = 256;

}  // namespace

void SharpScaler::prepare(int nativeWidth, int nativeHeight) {
  auto convert = [](const std::vector<ScaleTap>& taps) {
    std::vector<Tap> out;
    for (const ScaleTap& t : taps) {
      // Weights become 256ths, so 0.5 is 128. Two equal samples get 0, which opens the copying
      // paths later.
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
    // Repeated for each of the four bytes of a pixel, so that the mixing loop indexes bytes and
    // weights alike.
    weightsX_.insert(weightsX_.end(), sizeof(uint32_t), uint16_t(t.weight));
    if (t.weight != 0) wholeX_ = false;
  }
  // A whole factor across: each native column repeated that many times.
  repeatX_ = 0;
  if (wholeX_ && outW_ % nativeWidth == 0) {
    int k = outW_ / nativeWidth;
    bool repeats = true;
    for (int x = 0; x < outW_; ++x) repeats = repeats && firstX_[std::size_t(x)] == x / k;
    if (repeats) repeatX_ = k;
  }
  left_.resize(xs.size());
  right_.resize(xs.size());
  ys_ = convert(sharpScaleTaps(nativeHeight, outH_));
  nativeW_ = nativeWidth;
  nativeH_ = nativeHeight;
  rows_.assign(2 * std::size_t(outW_), 0);
}

// Takes the simplest way the tables allow: repeated pixels, then one lookup per column, then a
// blend of two samples.
void SharpScaler::scaleAcross(const uint32_t* src, uint32_t* dst) {
  const std::size_t n = std::size_t(outW_);  // a local: the stores below could alias a member
  const int* first = firstX_.data();
  if (repeatX_ == 3) {  // 320 columns in a 960-wide window
    for (std::size_t x = 0; x < std::size_t(nativeW_); ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
    return;
  }
  if (repeatX_ > 0) {
    const std::size_t k = std::size_t(repeatX_);
    for (std::size_t x = 0; x < std::size_t(nativeW_); ++x) {
      for (std::size_t i = 0; i < k; ++i) dst[k * x + i] = src[x];
    }
    return;
  }
  if (wholeX_) {
    for (std::size_t x = 0; x < n; ++x) dst[x] = src[first[x]];
    return;
  }
  const int* second = secondX_.data();
  uint32_t* left = left_.data();
  uint32_t* right = right_.data();
  for (std::size_t x = 0; x < n; ++x) {
    left[x] = src[first[x]];
    right[x] = src[second[x]];
  }
  // Mixed as blendRows does, with each column's weight.
  const auto* pa = reinterpret_cast<const uint8_t*>(left);
  const auto* pb = reinterpret_cast<const uint8_t*>(right);
  const uint16_t* wb = weightsX_.data();
  auto* po = reinterpret_cast<uint8_t*>(dst);
  for (std::size_t i = 0; i < n * sizeof(uint32_t); ++i) {
    // The products add up to at most 255 × 256 = 65280, or 65408 with the rounding half, so 16
    // bits hold them.
    po[i] = uint8_t(uint16_t(uint16_t(pa[i] * uint16_t(kOne - wb[i])) + uint16_t(pb[i] * wb[i]) + 0x80) >> 8);
  }
}

// Native row y scaled across, from the two rows kept (output rows go down the picture, so each
// native row is scaled once); `keep` is a row that must stay kept meanwhile.
const uint32_t* SharpScaler::scaledRow(const RgbFrame& source, int y, int keep) {
  for (int slot = 0; slot < 2; ++slot) {
    if (cachedRow_[slot] == y) return &rows_[std::size_t(slot) * std::size_t(outW_)];
  }
  // With both slots filled and neither to be kept, the lower row number gives way, since rows are
  // asked for downwards.
  int slot = cachedRow_[0] == keep ? 1 : cachedRow_[1] == keep ? 0 : cachedRow_[0] < cachedRow_[1] ? 0 : 1;
  uint32_t* row = &rows_[std::size_t(slot) * std::size_t(outW_)];
  scaleAcross(&source.pixels[std::size_t(y) * std::size_t(nativeW_)], row);
  cachedRow_[slot] = y;
  return row;
}

void SharpScaler::scale(const RgbFrame& source, std::vector<uint32_t>& out) {
  out.resize(std::size_t(outW_) * std::size_t(outH_));
  if (!scaleInto(source, out.data(), std::size_t(outW_))) std::fill(out.begin(), out.end(), 0);  // nothing to show yet: black
}

bool SharpScaler::scaleInto(const RgbFrame& source, uint32_t* out, std::size_t pitch) {
  return scaleInto(source, 0, outH_, out, pitch);
}

bool SharpScaler::scaleInto(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch) {
  // The address alone cannot show that the pixels changed, so rows kept from an earlier call are
  // dropped.
  cachedFrom_ = nullptr;
  return scaleRowsTo(source, firstRow, endRow, out, pitch, true);
}

// Finds the span of output rows that depend on native rows firstNative to lastNative, both
// included. endRow is one past the last such row, and both results are 0 when there is none. A
// second tap without weight does not count, as it adds nothing to the row.
void SharpScaler::rowsShowing(int nativeWidth, int nativeHeight, int firstNative, int lastNative, int& firstRow,
                              int& endRow) {
  firstRow = endRow = 0;
  if (nativeWidth <= 0 || nativeHeight <= 0 || outW_ <= 0 || outH_ <= 0) return;
  if (nativeWidth != nativeW_ || nativeHeight != nativeH_) {
    prepare(nativeWidth, nativeHeight);
    cachedFrom_ = nullptr;
  }
  auto shows = [&](int native) { return native >= firstNative && native <= lastNative; };
  bool any = false;
  for (int y = 0; y < outH_; ++y) {
    const Tap& t = ys_[std::size_t(y)];
    if (!shows(t.first) && !(t.weight != 0 && shows(t.second))) continue;
    if (!any) firstRow = y;
    any = true;
    endRow = y + 1;
  }
}

bool SharpScaler::scaleRows(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch) {
  // Kept rows are reused only when this band continues the previous one from the same frame
  // object, whose pixels must stay unchanged between bands.
  if (&source != cachedFrom_ || firstRow != nextRow_) cachedFrom_ = nullptr;
  return scaleRowsTo(source, firstRow, endRow, out, pitch, false);
}

// `pastCache`: the rows are stored past the cache, for output that another process reads.
bool SharpScaler::scaleRowsTo(const RgbFrame& source, int firstRow, int endRow, uint32_t* out, std::size_t pitch,
                              bool pastCache) {
  if (!source.complete() || outW_ <= 0 || outH_ <= 0) {
    cachedFrom_ = nullptr;
    return false;
  }
  if (source.width != nativeW_ || source.height != nativeH_) {
    prepare(source.width, source.height);
    cachedFrom_ = nullptr;
  }
  if (cachedFrom_ == nullptr) cachedRow_[0] = cachedRow_[1] = -1;
  for (int y = std::max(firstRow, 0); y < std::min(endRow, outH_); ++y) {
    const Tap& t = ys_[std::size_t(y)];
    const uint32_t* a = scaledRow(source, t.first, -1);
    // `out` stands for firstRow, not for the top of the picture, and pitch counts pixels, not
    // bytes.
    uint32_t* dst = out + std::size_t(y - firstRow) * pitch;
    if (t.weight == 0) {
      // Usually memory another process shows (the window's shared image).
      if (pastCache) copyPastCache(a, dst, std::size_t(outW_) * sizeof(uint32_t));
      else std::memcpy(dst, a, std::size_t(outW_) * sizeof(uint32_t));
      continue;
    }
    // Passing the first row as `keep` stops the second fetch from overwriting what `a` points to.
    blendRows(a, scaledRow(source, t.second, t.first), t.weight, dst, std::size_t(outW_));
  }
  cachedFrom_ = &source;
  nextRow_ = endRow;
  if (pastCache) finishStreamedCopies();
  return true;
}

}  // namespace platform

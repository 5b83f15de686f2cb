/*
 * Averages weighted pictures channel by channel, and skips the arithmetic while they are all
 * alike. add keeps the first picture and a running weight until a different one arrives; spread
 * then turns them into sums, which add goes on filling. take divides by the total and empties the
 * mix, a total_ of zero meaning empty.
 */
#include "platform/picture_mix.h"

#include <cmath>

namespace platform {

namespace {

constexpr double kNativeHz = 70.086;
constexpr double kBlendTolerance = 1.0;
constexpr int kChannels = 3;

}  // namespace

bool displayNeedsBlending(double displayHz) { return std::fabs(displayHz - kNativeHz) > kBlendTolerance; }

// From one picture to per-channel sums, once a second, different picture arrives.
void PictureMix::spread() {
  sums_.resize(first_.pixels.size() * kChannels);
  for (std::size_t i = 0; i < first_.pixels.size(); ++i) {
    uint32_t p = first_.pixels[i];
    for (int c = 0; c < kChannels; ++c) sums_[i * kChannels + c] = uint32_t((p >> (8 * c)) & 0xFF) * uint32_t(total_);
  }
  single_ = false;
}

void PictureMix::add(const RgbFrame& picture, uint32_t weight) {
  if (weight == 0 || picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) return;
  if (total_ > 0 && (picture.width != first_.width || picture.height != first_.height)) total_ = 0;
  if (total_ == 0) {
    first_ = picture;
    single_ = true;
    total_ = weight;
    return;
  }
  if (single_ && picture.pixels == first_.pixels) {
    total_ += weight;
    return;
  }
  // spread needs total_ as it stood for the earlier pictures, so the new weight is added only at
  // the end.
  if (single_) spread();
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    uint32_t p = picture.pixels[i];
    uint32_t* s = &sums_[i * kChannels];
    // The sums have 32 bits: at level 255 they hold a total weight of up to 16 843 009.
    s[0] += (p & 0xFF) * weight;
    s[1] += ((p >> 8) & 0xFF) * weight;
    s[2] += ((p >> 16) & 0xFF) * weight;
  }
  total_ += weight;
}

void PictureMix::take(RgbFrame& out) {
  if (total_ == 0) return;
  if (single_) {
    out = first_;
  } else {
    out.width = first_.width;
    out.height = first_.height;
    out.pixels.resize(first_.pixels.size());
    uint64_t half = total_ / 2;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
      const uint32_t* s = &sums_[i * kChannels];
      uint32_t p = 0;
      // Half the total rounds to nearest: level 10 at weight 1 and 20 at weight 2 give (50 + 1) /
      // 3 = 17.
      for (int c = 0; c < kChannels; ++c) p |= uint32_t((s[c] + half) / total_) << (8 * c);
      out.pixels[i] = p;
    }
  }
  total_ = 0;
  single_ = true;
}

}  // namespace platform

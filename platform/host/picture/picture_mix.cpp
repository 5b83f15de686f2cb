/*
 * Averages pictures by weight, storing no more than the input needs. add goes from one kept
 * picture to two and then to per-channel sums, and a repeat of the latest kept picture only raises
 * its weight. take computes the average from whichever form is in use and empties the mix. total_
 * is both the divisor and the mark of an empty mix, and first_ holds the size that later pictures
 * are compared with.
 */
#include "platform/host/picture/picture_mix.h"

#include <cmath>

#include "platform/host/picture/pixel_blend.h"

namespace platform {

namespace {

constexpr double kNativeHz = 70.086;
constexpr double kBlendTolerance = 1.0;
constexpr int kChannels = 3;

}  // namespace

bool displayNeedsBlending(double displayHz) { return std::fabs(displayHz - kNativeHz) > kBlendTolerance; }

namespace {

void addToSums(std::vector<uint32_t>& sums, const RgbFrame& picture, uint64_t weight) {
  // A sum is at most 255 times the total weight, so 32 bits hold it up to a total of 16843009.
  const uint32_t w = uint32_t(weight);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    uint32_t p = picture.pixels[i];
    uint32_t* s = &sums[i * kChannels];
    s[0] += (p & 0xFF) * w;
    s[1] += ((p >> 8) & 0xFF) * w;
    s[2] += ((p >> 16) & 0xFF) * w;
  }
}

}  // namespace

// From the two pictures kept to per-channel sums, once a third, different one arrives.
void PictureMix::spread() {
  sums_.assign(first_.pixels.size() * kChannels, 0);
  addToSums(sums_, first_, firstWeight_);
  addToSums(sums_, second_, secondWeight_);
  kept_ = 3;
}

void PictureMix::add(const RgbFrame& picture, uint32_t weight) {
  if (weight == 0 || picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) return;
  if (total_ > 0 && (picture.width != first_.width || picture.height != first_.height)) total_ = 0;
  total_ += weight;
  // Equal only when the total was 0 before: a new mix, or a restart after a size change.
  if (total_ == weight) {
    first_ = picture;
    firstWeight_ = weight;
    kept_ = 1;
  } else if (kept_ == 1 && picture.pixels == first_.pixels) {
    firstWeight_ += weight;
  } else if (kept_ == 1) {
    second_ = picture;
    secondWeight_ = weight;
    kept_ = 2;
  } else if (kept_ == 2 && picture.pixels == second_.pixels) {
    secondWeight_ += weight;
  } else {
    // A return to first_ after second_ also lands here, since only second_ is compared by then.
    if (kept_ == 2) spread();
    addToSums(sums_, picture, weight);
  }
}

void PictureMix::take(RgbFrame& out) {
  // With nothing added, `out` keeps what it held.
  if (total_ == 0) return;
  if (kept_ == 1) {
    out = first_;
  } else {
    out.width = first_.width;
    out.height = first_.height;
    out.pixels.resize(first_.pixels.size());
    if (kept_ == 2) {
      // Weights 1 and 2 give (512 + 1) / 3 = 171, the share of second_ in 256ths.
      uint32_t w = uint32_t((secondWeight_ * 256 + total_ / 2) / total_);
      blendRows(first_.pixels.data(), second_.pixels.data(), w, out.pixels.data(), out.pixels.size());
    } else {
      uint64_t half = total_ / 2;
      for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const uint32_t* s = &sums_[i * kChannels];
        uint32_t p = 0;
        for (int c = 0; c < kChannels; ++c) p |= uint32_t((s[c] + half) / total_) << (8 * c);
        out.pixels[i] = p;
      }
    }
  }
  total_ = 0;
  kept_ = 0;
}

}  // namespace platform

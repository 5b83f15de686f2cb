/*
 * Computes where a picture goes at 4:3 and how its pixels are resampled to get there. Across and
 * down are worked out separately as taps, and scaleSharp applies both sets to each output pixel.
 * The enlarged picture is never stored: linearTaps computes positions in it and divides them back
 * to source coordinates. Sizes that are not positive give an empty rectangle, tap list or frame.
 */
#include "platform/host/picture/picture_geometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

constexpr int kScreenshotWidth = 1600;

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

int prescaleFactor(int native, int placed, int maxTextureSize) {
  // Rounded up so that the enlarged picture covers its place: 320 across 1440 gives 5, and 1600
  // samples shrink to 1440.
  int factor = std::max(1, ceilDiv(placed, native));
  // A native size above the limit makes the quotient 0; the outer max keeps the factor at 1.
  return std::max(1, std::min(factor, maxTextureSize / native));
}

using Tap = ScaleTap;

constexpr int kNoTextureLimit = 1 << 20;

// The linear step's taps, the prescaled samples already mapped back to source coordinates.
std::vector<Tap> linearTaps(int native, int factor, int out) {
  int prescaled = native * factor;
  std::vector<Tap> taps(std::size_t(std::max(out, 0)));
  double step = double(prescaled) / double(out);
  for (int i = 0; i < out; ++i) {
    // Pixel centres are matched, hence the halves. For 320 to 1440 with factor 5 the step is
    // 1.111, so output 4 lands at 4.5, between enlarged samples 4 and 5: native pixels 0 and 1,
    // weight 0.5.
    double pos = (i + 0.5) * step - 0.5;
    pos = std::clamp(pos, 0.0, double(prescaled - 1));
    int p0 = int(std::floor(pos));
    int p1 = std::min(p0 + 1, prescaled - 1);
    taps[std::size_t(i)] = {p0 / factor, p1 / factor, float(pos - p0)};
  }
  return taps;
}

uint32_t mix(uint32_t a, uint32_t b, float w) {
  if (a == b || w <= 0.0f) return a;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= uint32_t(std::lround(ca + (cb - ca) * w)) << shift;
  }
  return out;
}

}  // namespace

PictureLayout fitPicture(int nativeWidth, int nativeHeight, int outWidth, int outHeight, int maxTextureSize) {
  PictureLayout layout;
  if (nativeWidth <= 0 || nativeHeight <= 0 || outWidth <= 0 || outHeight <= 0) return layout;
  Rect& r = layout.picture;
  if (int64_t(outWidth) * 3 >= int64_t(outHeight) * 4) {  // wider than 4:3: bars left and right
    r.h = outHeight;
    // Rounds to the nearest pixel: a height of 200 gives (800 + 1) / 3 = 267.
    r.w = std::min(outWidth, int((int64_t(outHeight) * 4 + 1) / 3));
  } else {                                                // taller: bars above and below
    r.w = outWidth;
    r.h = std::min(outHeight, int((int64_t(outWidth) * 3 + 2) / 4));
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  layout.prescaleX = prescaleFactor(nativeWidth, r.w, maxTextureSize);
  layout.prescaleY = prescaleFactor(nativeHeight, r.h, maxTextureSize);
  return layout;
}

std::vector<ScaleTap> sharpScaleTaps(int native, int out) {
  if (native <= 0 || out <= 0) return {};
  return linearTaps(native, prescaleFactor(native, out, kNoTextureLimit), out);
}

Rect screenshotSize(int nativeWidth, int nativeHeight) {
  if (nativeWidth <= 0 || nativeHeight <= 0) return {};
  // The max keeps pictures wider than 3200, whose quotient rounds to 0, at their own width.
  int factor = std::max(1, int(std::lround(double(kScreenshotWidth) / nativeWidth)));
  int w = nativeWidth * factor;
  return {0, 0, w, w * 3 / 4};
}

RgbFrame scaleSharp(const RgbFrame& source, int width, int height) {
  RgbFrame out;
  if (!source.complete() || width <= 0 || height <= 0) {
    return out;
  }
  std::vector<Tap> xs = sharpScaleTaps(source.width, width);
  std::vector<Tap> ys = sharpScaleTaps(source.height, height);
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t(width) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const uint32_t* row0 = &source.pixels[std::size_t(ys[std::size_t(y)].first) * std::size_t(source.width)];
    const uint32_t* row1 = &source.pixels[std::size_t(ys[std::size_t(y)].second) * std::size_t(source.width)];
    float wy = ys[std::size_t(y)].weight;
    uint32_t* dst = &out.pixels[std::size_t(y) * std::size_t(width)];
    for (int x = 0; x < width; ++x) {
      const Tap& t = xs[std::size_t(x)];
      // Blended across on both source rows first, then down between the two results.
      uint32_t top = mix(row0[t.first], row0[t.second], t.weight);
      uint32_t bottom = mix(row1[t.first], row1[t.second], t.weight);
      dst[x] = mix(top, bottom, wy);
    }
  }
  return out;
}

}  // namespace platform

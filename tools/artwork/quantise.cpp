/*
 * Chooses 256 colours for one picture and maps its pixels onto them with dithering. Colours are
 * scaled to 0..63 first, so clustering, rounding and diffused error share one unit. The median cut
 * supplies starting centres and the k-means passes move them. They are rounded and sorted before
 * the pixels are matched, because the written indices refer to the sorted order. The same weighted
 * distance assigns colours to clusters and pixels to palette entries.
 */
#include "tools/artwork/quantise.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace artwork {
namespace {

constexpr int kColours = 256;
constexpr int kRefinements = 10;
constexpr double kDacMax = 63.0;
// Weights of the colour distance: the eye tells greens apart best and blues worst.
constexpr V3 kWeight{0.30, 0.59, 0.11};
// Slightly less than all of the error is passed on, so flat areas stay calm.
constexpr double kDiffusion = 0.9;

double distance2(V3 a, V3 b) {
  V3 d = a - b;
  return kWeight.x * d.x * d.x + kWeight.y * d.y * d.y + kWeight.z * d.z * d.z;
}

// The strict comparison gives ties to the lowest index, so of several equal entries the first
// takes the matches.
int nearest(const std::vector<V3>& palette, V3 c) {
  int best = 0;
  double bestD = 1e30;
  for (int i = 0; i < int(palette.size()); ++i) {
    double d = distance2(palette[std::size_t(i)], c);
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

double axisOf(V3 c, int axis) { return axis == 0 ? c.x : axis == 1 ? c.y : c.z; }

// Splits the box with the largest weighted spread at its median until there are `count`.
std::vector<V3> medianCut(std::vector<V3> colours, int count) {
  struct Box {
    std::size_t begin, end;
  };
  // Boxes are half-open ranges that together cover `colours` without overlap. A split reorders
  // colours inside its own range, so the other boxes stay valid.
  std::vector<Box> boxes{{0, colours.size()}};
  auto spread = [&](const Box& b, int& axis) {
    double best = -1;
    for (int a = 0; a < 3; ++a) {
      double lo = 1e30, hi = -1e30;
      for (std::size_t i = b.begin; i < b.end; ++i) lo = std::min(lo, axisOf(colours[i], a)), hi = std::max(hi, axisOf(colours[i], a));
      // The root of the weight puts the extent in the units of distance2, and the root of the
      // population favours crowded boxes: at equal extent, 400 colours count twice as much as 100.
      double w = (hi - lo) * std::sqrt(axisOf(kWeight, a)) * std::sqrt(double(b.end - b.begin));
      if (w > best) best = w, axis = a;
    }
    return best;
  };
  while (int(boxes.size()) < count) {
    int pick = -1, axis = 0;
    double widest = 0;
    for (int i = 0; i < int(boxes.size()); ++i) {
      int a = 0;
      double s = boxes[std::size_t(i)].end - boxes[std::size_t(i)].begin > 1 ? spread(boxes[std::size_t(i)], a) : 0;
      if (s > widest) widest = s, pick = i, axis = a;
    }
    // Once no box has any extent left, more cuts would just separate equal colours, so the list is
    // filled up with copies of the last centre instead.
    if (pick < 0) break;
    Box b = boxes[std::size_t(pick)];
    // A picked box holds at least two colours, so neither half is empty: the range 0..3 becomes
    // 0..1 and 1..3.
    std::size_t mid = (b.begin + b.end) / 2;
    std::nth_element(colours.begin() + long(b.begin), colours.begin() + long(mid), colours.begin() + long(b.end),
                     [axis](V3 p, V3 q) { return axisOf(p, axis) < axisOf(q, axis); });
    boxes[std::size_t(pick)] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  std::vector<V3> centres;
  for (const Box& b : boxes) {
    V3 sum;
    for (std::size_t i = b.begin; i < b.end; ++i) sum += colours[i];
    centres.push_back(sum / double(b.end - b.begin));
  }
  while (int(centres.size()) < count) centres.push_back(centres.back());
  return centres;
}

void refine(const std::vector<V3>& colours, std::vector<V3>& centres) {
  for (int pass = 0; pass < kRefinements; ++pass) {
    std::vector<V3> sum(centres.size());
    std::vector<int> members(centres.size(), 0);
    for (V3 c : colours) {
      int k = nearest(centres, c);
      sum[std::size_t(k)] += c;
      ++members[std::size_t(k)];
    }
    // A centre that attracted no colours keeps its place, which also avoids dividing by zero.
    for (std::size_t k = 0; k < centres.size(); ++k)
      if (members[k] > 0) centres[k] = sum[k] / double(members[k]);
  }
}

}  // namespace

IndexedPicture quantise(const RgbImage& image) {
  std::vector<V3> colours;
  colours.reserve(image.size());
  for (V3 c : image) colours.push_back(V3{clamp01(c.x), clamp01(c.y), clamp01(c.z)} * kDacMax);
  std::vector<V3> centres = medianCut(colours, kColours);
  refine(colours, centres);

  // The exact DAC levels, darkest first.
  std::vector<V3> palette;
  for (V3 c : centres) palette.push_back({std::round(c.x), std::round(c.y), std::round(c.z)});
  // Comparing the channels when brightness ties makes the palette independent of the order of the
  // centres.
  std::sort(palette.begin(), palette.end(), [](V3 a, V3 b) {
    double la = dot(a, kWeight), lb = dot(b, kWeight);
    if (la != lb) return la < lb;
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  });

  IndexedPicture out;
  for (int i = 0; i < kColours; ++i) {
    out.palette[std::size_t(i * 3)] = uint8_t(palette[std::size_t(i)].x);
    out.palette[std::size_t(i * 3 + 1)] = uint8_t(palette[std::size_t(i)].y);
    out.palette[std::size_t(i * 3 + 2)] = uint8_t(palette[std::size_t(i)].z);
  }
  out.pixels.assign(colours.size(), 0);
  std::vector<V3> work = colours;
  // The loops run over the fixed picture size, so the image must hold that many pixels.
  for (int y = 0; y < kPictureHeight; ++y) {
    bool leftToRight = y % 2 == 0;
    for (int i = 0; i < kPictureWidth; ++i) {
      int x = leftToRight ? i : kPictureWidth - 1 - i, dir = leftToRight ? 1 : -1;
      std::size_t at = std::size_t(y * kPictureWidth + x);
      // Error gathered from neighbours can push a channel past the range; the excess is dropped
      // here rather than passed on.
      V3 want{std::clamp(work[at].x, 0.0, kDacMax), std::clamp(work[at].y, 0.0, kDacMax), std::clamp(work[at].z, 0.0, kDacMax)};
      int k = nearest(palette, want);
      out.pixels[at] = uint8_t(k);
      V3 err = (want - palette[std::size_t(k)]) * kDiffusion;
      // The targets are pixels not yet visited, and shares that fall outside the picture are lost.
      // A channel wanting 10 that gets 8 leaves 1.8 to spread, of which 0.7875 goes to the next
      // pixel in the row.
      auto spill = [&](int dx, int dy, double share) {
        int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < kPictureWidth && ny < kPictureHeight) work[std::size_t(ny * kPictureWidth + nx)] += err * share;
      };
      spill(dir, 0, 7 / 16.0);
      spill(-dir, 1, 3 / 16.0);
      spill(0, 1, 5 / 16.0);
      spill(dir, 1, 1 / 16.0);
    }
  }
  return out;
}

}  // namespace artwork

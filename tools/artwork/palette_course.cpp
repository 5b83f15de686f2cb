/*
 * Fills 256 levels from a few keys by joining them with cubic pieces whose tangents are limited so
 * that the curve stays between neighbouring keys. The palette version runs this once per colour
 * component, then rounds and interleaves the results as r, g, b. Bad keys are rejected by
 * exceptions before any slope is computed, which the tangent code relies on.
 */
#include "tools/artwork/palette_course.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace artwork {
namespace {

// Fritsch-Carlson tangents for one component; xs strictly ascending.
std::vector<double> monotoneTangents(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::size_t n = xs.size();
  std::vector<double> slope(n - 1), tangent(n);
  // Strictly ascending xs keep this division away from zero; two keys give one slope and a
  // straight line.
  for (std::size_t i = 0; i + 1 < n; ++i) slope[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
  tangent[0] = slope[0];
  tangent[n - 1] = slope[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    if (slope[i - 1] * slope[i] <= 0) {
      tangent[i] = 0;  // a peak or a valley stays flat: no overshoot past the key
    } else {
      double w1 = 2 * (xs[i + 1] - xs[i]) + (xs[i] - xs[i - 1]);
      double w2 = (xs[i + 1] - xs[i]) + 2 * (xs[i] - xs[i - 1]);
      // A weighted harmonic mean leans to the gentler slope: with even spacing, slopes 1 and 3
      // give 6 / (3 / 1 + 3 / 3) = 1.5, not 2.
      tangent[i] = (w1 + w2) / (w1 / slope[i - 1] + w2 / slope[i]);
    }
  }
  return tangent;
}

double hermite(double x0, double x1, double y0, double y1, double m0, double m1, double x) {
  // Tangents are per entry, so h scales them to the unit range of t.
  double h = x1 - x0, t = (x - x0) / h, t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * h * m0 + (-2 * t3 + 3 * t2) * y1 + (t3 - t2) * h * m1;
}

}  // namespace

std::array<double, 256> courseThrough(const std::vector<LevelKey>& keys) {
  if (keys.size() < 2) throw std::invalid_argument("a course needs two keys");
  std::vector<double> xs, ys;
  for (const LevelKey& k : keys) {
    if (k.entry < 0 || k.entry > 255 || (!xs.empty() && k.entry <= xs.back()))
      throw std::invalid_argument("course keys must ascend within 0..255");
    xs.push_back(k.entry);
    ys.push_back(k.level);
  }
  std::vector<double> m = monotoneTangents(xs, ys);
  std::array<double, 256> course{};
  std::size_t seg = 0;
  for (int e = 0; e < 256; ++e) {
    // The ends are handled here, so seg + 1 never passes the last key.
    if (e <= xs.front() || e >= xs.back()) {
      course[std::size_t(e)] = e <= xs.front() ? ys.front() : ys.back();
      continue;
    }
    while (e > xs[seg + 1]) ++seg;
    course[std::size_t(e)] = hermite(xs[seg], xs[seg + 1], ys[seg], ys[seg + 1], m[seg], m[seg + 1], e);
  }
  return course;
}

std::array<uint8_t, 768> paletteThrough(const std::vector<PaletteKey>& keys) {
  if (keys.size() < 2 || keys.front().entry != 0 || keys.back().entry != 255)
    throw std::invalid_argument("palette keys must span entries 0..255");
  std::array<uint8_t, 768> palette{};
  for (int component = 0; component < 3; ++component) {
    std::vector<LevelKey> levels;
    for (const PaletteKey& k : keys) levels.push_back({k.entry, double(component == 0 ? k.r : component == 1 ? k.g : k.b)});
    std::array<double, 256> course = courseThrough(levels);
    // Rounded to whole levels and held to 0..63.
    for (int e = 0; e < 256; ++e)
      palette[std::size_t(e * 3 + component)] = uint8_t(std::clamp(std::lround(course[std::size_t(e)]), 0L, 63L));
  }
  return palette;
}

}  // namespace artwork

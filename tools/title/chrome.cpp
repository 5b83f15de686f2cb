#include "tools/title/chrome.h"

#include <array>

#include "tools/title/logo_outline.h"

namespace title {
namespace {

struct Stop {
  double t;
  Rgb colour;
};

// Deep sky, pale sky, a warm band and a white gleam at the horizon, then the sea: dark below
// the horizon, clearing to turquoise and foam toward the foot of the letters.
constexpr std::array<Stop, 10> kWorld{{
    {-0.40, {0.30, 0.12, 0.58}},
    {0.00, {0.40, 0.46, 0.98}},
    {0.24, {0.74, 0.86, 1.00}},
    {0.42, {1.00, 0.78, 0.62}},
    {0.49, {1.00, 1.00, 1.00}},
    {0.51, {0.06, 0.08, 0.30}},
    {0.62, {0.04, 0.20, 0.46}},
    {0.84, {0.06, 0.52, 0.70}},
    {1.00, {0.52, 0.94, 0.96}},
    {1.40, {0.90, 1.00, 1.00}},
}};

constexpr double kBevel = 2.3;          // width of the bevel, square units
constexpr double kReflectShift = 0.55;  // how far a tilted facet looks up or down the world
constexpr double kSideShift = 0.22;    // and left or right a little way
constexpr int kShine = 18;              // tightness of the highlight
const Vec3 kLight = normalize({-0.55, -0.65, 0.55});  // from the upper left, toward the viewer
const Vec3 kPoolLight = normalize({0.35, 0.9, 0.3});   // turquoise glow from the water below
constexpr Rgb kPoolColour{0.10, 0.55, 0.60};

}  // namespace

Rgb environment(double t) {
  if (t <= kWorld.front().t) return kWorld.front().colour;
  for (std::size_t i = 1; i < kWorld.size(); ++i) {
    if (t < kWorld[i].t) {
      double f = (t - kWorld[i - 1].t) / (kWorld[i].t - kWorld[i - 1].t);
      return mix(kWorld[i - 1].colour, kWorld[i].colour, f);
    }
  }
  return kWorld.back().colour;
}

Rgb chromeColor(double v, double depth, Vec2 outward) {
  // A chamfer that rounds off toward its outer edge.
  Vec3 n{0, 0, 1};
  if (depth < kBevel) {
    double s = 1 - depth / kBevel;
    double slope = 0.7 + 0.9 * s * s;
    n = normalize({outward.x * slope, outward.y * slope, 1});
  }
  // The view ray (0, 0, -1) reflected about the normal.
  Vec3 r{2 * n.z * n.x, 2 * n.z * n.y, 2 * n.z * n.z - 1};
  double t = (v - kLetterTop) / kLetterHeight + kReflectShift * r.y + kSideShift * r.x;
  Rgb c = environment(t);
  double lit = dot(n, kLight);
  double shade = 0.66 + 0.34 * clamp01(lit / kLight.z);
  c = scale(c, shade);
  double highlight = powInt(clamp01(dot(r, kLight)), kShine);
  double pool = powInt(clamp01(dot(r, kPoolLight)), 4);
  return add(add(c, scale({1.0, 1.0, 1.0}, 0.9 * highlight)), scale(kPoolColour, pool));
}

}  // namespace title

/*
 * Renders a view from under the sea by marching rays through one combined distance function for
 * sand, rocks, kelp, fish, a shell and a starfish. A ray ends on a surface, at the water's top
 * seen from below, or in open water. The colour found there is faded into the water colour by
 * distance, then light shafts gathered along the ray are added and the corners darkened. The fog
 * is applied before the shafts because they carry their own attenuation.
 */
#include <cmath>
#include <iterator>

#include "tools/artwork/noise.h"
#include "tools/artwork/picture_render.h"
#include "tools/artwork/pictures.h"
#include "tools/artwork/sea_life.h"

namespace artwork {
namespace {

constexpr double kSurface = 6.0;  // height of the water surface above the sand
constexpr double kFar = 40.0;
const Camera kCamera = Camera::lookAt({0.0, 1.05, -2.6}, {0.5, 2.3, 6.0}, 56);
const V3 kSun = normalize(V3{0.25, 1.0, 0.45});
const V3 kSunLight = V3{1.0, 0.95, 0.85} * 2.2;
// Red goes first in water, then green: per metre of path.
const V3 kAbsorption{0.2, 0.07, 0.05};
// Fades what the eye sees along the view ray, while kAbsorption dims sunlight on its way down.
const V3 kFogDensity{0.26, 0.11, 0.085};

// An ellipsoid with half-axes `scale` times `radius`, roughened by noise in rockDistance.
struct Rock {
  V3 at, scale;
  double radius;
};
const Rock kRocks[] = {
    {{-3.6, 0.2, 3.2}, {1.0, 1.25, 0.9}, 2.3}, {{3.9, 0.0, 5.2}, {1.0, 1.4, 1.0}, 2.6},
    {{-1.2, 3.0, 14.0}, {1.6, 1.2, 1.0}, 3.2}, {{5.0, 1.0, 13.0}, {1.0, 1.6, 1.0}, 3.0},
    {{-1.7, 0.0, 0.9}, {1.3, 0.7, 1.0}, 0.55},
};

// `phase` sets both the sway of the stalk and the direction of its blades, so that plants differ.
struct Kelp {
  double x, z, height, phase;
};
const Kelp kKelp[] = {
    {-1.7, 4.6, 5.2, 0.0}, {-0.5, 7.5, 5.6, 1.7}, {2.0, 3.9, 4.4, 3.1}, {2.6, 8.5, 5.8, 4.4},
    {-2.6, 9.5, 5.9, 5.2}, {1.0, 11.0, 5.5, 2.3}, {-0.9, 5.6, 3.2, 0.9},
};

enum Material { kSand, kRockSurface, kKelpBlade, kShell, kStar, kFish };

double sand(double x, double z) {
  double dunes = 0.45 * fbm2(x * 0.18, z * 0.18, 4) + 0.07 * z;
  double ripples = 0.025 * std::sin(x * 5.5 + z * 2.2 + 3 * noise2(x * 0.7, z * 0.7));
  return dunes + ripples;
}

double rockDistance(const Rock& r, V3 p) {
  V3 q = p - r.at;
  double bound = length(q) - r.radius * (std::max({r.scale.x, r.scale.y, r.scale.z}) + 0.3);
  // A far rock is represented by a sphere around it, which saves the noise. The value exceeds 0.2,
  // well above the largest hit tolerance of 0.048 in march, so the sphere never shows.
  if (bound > 0.2) return bound;
  V3 s{q.x / r.scale.x, q.y / r.scale.y, q.z / r.scale.z};
  double blob = (length(s) - r.radius) * std::min({r.scale.x, r.scale.y, r.scale.z});
  return (blob + r.radius * 0.45 * (fbm3(p * 0.9, 4) - 0.5)) * 0.6;
}

// A swaying stalk with long blades growing from it, alternately to either side and angled up.
double kelpDistance(const Kelp& k, double base, V3 p) {
  constexpr double kBladeSpacing = 0.42, kBladeLength = 0.55, kBladeWidth = 0.09;
  // A radius of 1 holds the plant: the sway moves the stalk by at most about 0.40 and a blade adds
  // 0.55.
  double bound = std::hypot(p.x - k.x, p.z - k.z) - 1.0;
  if (bound > 0.2) return bound;
  double y = std::clamp(p.y - base, 0.0, k.height);
  double cx = k.x + 0.35 * std::sin(0.65 * y + k.phase) * y / k.height;
  double cz = k.z + 0.2 * std::cos(0.5 * y + k.phase);
  double stalk = std::hypot(p.x - cx, p.z - cz) - 0.035;
  double above = p.y - base - k.height;
  double best = std::max(stalk, above);
  // The two nearest blades (by height along the stalk).
  int nearest = int(std::floor(y / kBladeSpacing));
  // Blades can reach past their own height, so neighbours are tested too: at y = 1.0 these are
  // blades 1 to 3, rooted at 0.42, 0.84 and 1.26. Index 0 is skipped, leaving the foot bare.
  for (int b = nearest - 1; b <= nearest + 1; ++b) {
    if (b < 1 || b * kBladeSpacing > k.height) continue;
    double yb = b * kBladeSpacing;
    // Successive blades turn by 2.4 radians, about 137.5 degrees, so they spread around the stalk.
    double heading = b * 2.4 + k.phase;
    double bx = std::cos(heading), bz = std::sin(heading);
    double dx = p.x - cx, dz = p.z - cz, dy = p.y - base - yb;
    // `u` runs outward along the blade and `w` across its thin side; the blade is an ellipse in
    // `u` and height, cut to 0.012 on either side of `w`.
    double u = dx * bx + dz * bz, w = -dx * bz + dz * bx;
    double droop = 0.55 * u - 0.25 * u * u;  // blades rise from the stalk, then arch over
    double v = dy - droop;
    double along = (u - kBladeLength / 2) / (kBladeLength / 2), up = v / kBladeWidth;
    double blade = (std::sqrt(along * along + up * up) - 1) * kBladeWidth;
    best = std::min(best, std::max(blade, std::fabs(w) - 0.012));
  }
  return best * 0.6;
}

struct Fish {
  V3 at;
  double turn;
};

// The position comes from hashing the index, so nothing is stored and the same fish is found at
// each sample.
Fish fish(int i) {
  return {{-0.8 + 2.6 * hash2(i, 1), 3.0 + 1.4 * hash2(i, 2), 5.5 + 2.5 * hash2(i, 3)}, 0.4 + 0.3 * hash2(i, 4)};
}
constexpr int kFishCount = 11;

double fishDistance(V3 p) {
  double best = 1e9;
  for (int i = 0; i < kFishCount; ++i) {
    Fish f = fish(i);
    V3 q = turnY(p - f.at, f.turn);
    double bound = length(q) - 0.3;
    if (bound > 0.2) {
      best = std::min(best, bound);
      continue;
    }
    V3 s{q.x / 0.2, q.y / 0.07, q.z / 0.035};
    // Scaling by the smallest half-axis keeps the estimate from overstating the distance to the
    // body.
    double body = (length(s) - 1) * 0.035;
    // The tail is a thin wedge behind the body, along -x, that grows taller toward its end.
    V3 t{q.x + 0.22, q.y, q.z};
    double tail = std::max({std::fabs(t.y) - (0.02 + 0.5 * std::max(-t.x, 0.0)), t.x - 0.03, -t.x - 0.08, std::fabs(t.z) - 0.01});
    best = std::min({best, body, tail});
  }
  return best;
}

const V3 kShellAt{0.75, 0, 0.35};
const V3 kStarAt{-0.75, 0, 0.45};
constexpr double kShellSize = 0.8, kStarSize = 0.4;

// The sand under each thing that stands on it, found once.
struct Bases {
  double kelp[std::size(kKelp)];
  V3 shell, star;
};
const Bases& bases() {
  static const Bases b = [] {
    Bases out{};
    for (std::size_t i = 0; i < std::size(kKelp); ++i) out.kelp[i] = sand(kKelp[i].x, kKelp[i].z);
    out.shell = {kShellAt.x, sand(kShellAt.x, kShellAt.z), kShellAt.z};
    out.star = {kStarAt.x, sand(kStarAt.x, kStarAt.z) - 0.01, kStarAt.z};
    return out;
  }();
  return b;
}

// Used for both distance and colour, so the pattern stays fixed to the shell however it is placed.
V3 shellFrame(V3 p) { return turnX(turnY(p - bases().shell, 2.6), 0.25) - V3{0, kShellSize * 0.24, 0}; }
V3 starFrame(V3 p) { return turnY(p - bases().star, 0.7); }

// Returns the smallest of the distances and sets `m` to its owner. On a tie the earlier material
// stays, starting with sand. `m` may name an object whose bounding sphere alone was measured, so
// it has meaning just at a hit.
double scene(V3 p, Material& m) {
  double d = (p.y - sand(p.x, p.z)) * 0.7;
  m = kSand;
  auto take = [&](double v, Material mat) {
    if (v < d) d = v, m = mat;
  };
  for (const Rock& r : kRocks) take(rockDistance(r, p), kRockSurface);
  for (std::size_t i = 0; i < std::size(kKelp); ++i) take(kelpDistance(kKelp[i], bases().kelp[i], p), kKelpBlade);
  take(fishDistance(p), kFish);
  double nearShell = length(p - bases().shell) - kShellSize * 1.2;
  take(nearShell > 0.1 ? nearShell : spiralShellDistance(shellFrame(p), kShellSize), kShell);
  double nearStar = length(p - bases().star) - kStarSize * 1.2;
  take(nearStar > 0.1 ? nearStar : starfishDistance(starFrame(p), kStarSize), kStar);
  return d;
}

// `t` and `m` describe a surface when the result is true; after a miss the caller sets its own
// `t`.
bool march(V3 o, V3 d, double& t, Material& m) {
  t = 0.02;
  for (int i = 0; i < 200 && t < kFar; ++i) {
    V3 p = o + d * t;
    if (p.y > kSurface) return false;
    double h = scene(p, m);
    if (h < 0.0012 * t) return true;
    t += std::max(h, 0.003);
  }
  return false;
}

V3 normalAt(V3 p) {
  constexpr double e = 0.003;
  Material m;
  return normalize(V3{scene(p + V3{e, 0, 0}, m) - scene(p - V3{e, 0, 0}, m), scene(p + V3{0, e, 0}, m) - scene(p - V3{0, e, 0}, m),
                      scene(p + V3{0, 0, e}, m) - scene(p - V3{0, 0, e}, m)});
}

double shadow(V3 p) {
  double shade = 1, t = 0.05;
  Material m;
  // Starts a little off the surface so that a point does not shade itself, and takes steps of 0.06
  // to 0.6 so that the loop makes progress near objects without leaping over them.
  for (int i = 0; i < 28 && t < 8; ++i) {
    V3 q = p + kSun * t;
    if (q.y > kSurface) break;
    double h = scene(q, m);
    shade = std::min(shade, 8 * h / t);
    if (shade < 0.02) return 0;
    t += std::clamp(h, 0.06, 0.6);
  }
  return clamp01(shade);
}

// The colour of the water itself seen along a direction: dark below, bright toward the light.
V3 waterColour(V3 d) {
  double up = smoothstep(-0.4, 1.0, d.y);
  V3 c = mix(V3{0.0, 0.035, 0.08}, V3{0.06, 0.36, 0.52}, up);
  return c + V3{0.1, 0.3, 0.35} * std::pow(std::max(dot(d, kSun), 0.0), 6);
}

double lightShafts(V3 p) {
  // Where the rippled surface focuses the sun, columns of light hang in the water.
  double u = p.x - (p.y - kSurface) * kSun.x / kSun.y, v = p.z - (p.y - kSurface) * kSun.z / kSun.y;
  double n = noise2(u * 1.1, v * 0.35) * 0.7 + noise2(u * 3.0, v * 1.1) * 0.3;
  return std::pow(smoothstep(0.45, 0.95, n), 2);
}

// `n` is needed for the moss, which grows where the rock faces upward. Fish take the default
// colour.
V3 albedoOf(Material m, V3 p, V3 n) {
  switch (m) {
    case kSand: return V3{0.76, 0.68, 0.5} * (0.85 + 0.3 * noise2(p.x * 25, p.z * 25));
    case kRockSurface: {
      double g = fbm3(p * 2.5, 4);
      V3 c = mix(V3{0.16, 0.15, 0.16}, V3{0.42, 0.38, 0.34}, g);
      double moss = smoothstep(0.2, 0.8, n.y) * smoothstep(0.45, 0.6, fbm3(p * 1.3 + V3{5, 0, 0}, 3));
      c = mix(c, V3{0.25, 0.42, 0.12}, moss * 0.8);
      double coral = smoothstep(0.72, 0.8, noise3(p * 6));
      return mix(c, V3{0.85, 0.35, 0.4}, coral * 0.7);
    }
    case kKelpBlade: return V3{0.3, 0.42, 0.1} * (0.8 + 0.4 * noise2(p.y * 6, p.x));
    case kShell: return spiralShellColour(shellFrame(p), kShellSize);
    case kStar: return starfishColour(starFrame(p), kStarSize, V3{1.0, 0.3, 0.1}) * 1.2;
    default: return V3{0.6, 0.65, 0.7};
  }
}

// `toEye` points back along the view ray, `distance` is how far the eye is.
V3 shadeSurface(V3 p, Material m, V3 toEye, double distance) {
  V3 n = normalAt(p);
  V3 albedo = albedoOf(m, p, n);
  double depth = kSurface - p.y;
  // Sunlight reaching a depth of 6 has come about 6.75 units, which leaves near 26 percent of the
  // red but 71 percent of the blue.
  V3 sunHere = kSunLight * expV(kAbsorption * (-depth / kSun.y));
  // Kelp is lit from either side, as a thin blade lets light through, and keeps at least 0.6 even
  // when edge-on to the sun.
  double lambert = m == kKelpBlade ? 0.6 + 0.4 * std::fabs(dot(n, kSun)) : std::max(dot(n, kSun), 0.0);
  double sun = lambert > 0 ? lambert * shadow(p) : 0;
  double focus = 0.35 + 1.4 * caustic(p.x * 0.45 + p.y * 0.1, p.z * 0.45);
  V3 ambient = waterColour(n) * 1.6 * (0.6 + 0.4 * n.y);
  // A little warm light from the viewer's side brings the colours of the near things back.
  V3 fill = V3{1.0, 0.75, 0.55} * (0.9 * std::max(dot(n, toEye), 0.0) * std::exp(-0.35 * distance));
  V3 c = albedo * (sunHere * (sun * focus) + ambient + fill);
  // The sheen is aimed at a fixed direction, back along -z, rather than at `toEye`.
  if (m == kFish) c += V3{0.5, 0.6, 0.65} * std::pow(std::max(dot(reflect(-kSun, n), V3{0, 0, -1}), 0.0), 6);
  return c;
}

// Needs a rising ray that starts below the surface, since `t` comes from dividing by d.y.
V3 surfaceFromBelow(V3 o, V3 d, double& t) {
  t = (kSurface - o.y) / d.y;
  V3 p = o + d * t;
  constexpr double e = 0.02;
  auto w = [](double x, double z) { return fbm2(x * 0.7, z * 1.1, 4); };
  double c = w(p.x, p.z);
  // The normal points down, toward the eye, so the slopes carry the opposite sign to those of an
  // upward normal.
  V3 n = normalize(V3{(w(p.x + e, p.z) - c) / e * 0.25, -1, (w(p.x, p.z + e) - c) / e * 0.25});
  V3 out;
  // Going from water to air, rays more than about 49 degrees from the normal cannot leave, and
  // they show the reflected water instead.
  if (!refract(d, n, 1.33, out)) return waterColour(reflect(d, n)) * 0.8;  // the mirror beyond the window
  double sun = std::max(dot(out, kSun), 0.0);
  return V3{0.75, 0.92, 1.0} * (1.6 + 2.5 * std::pow(sun, 12)) + V3{1.0, 0.95, 0.8} * 12 * std::pow(sun, 300);
}

}  // namespace

V3 underwaterRadiance(double sx, double sy) {
  V3 o = kCamera.eye, d = kCamera.ray(sx, sy);
  double t;
  Material m;
  V3 c;
  if (march(o, d, t, m)) {
    c = shadeSurface(o + d * t, m, -d, t);
  } else if (d.y > 0) {
    c = surfaceFromBelow(o, d, t);
  } else {
    t = kFar;
    c = waterColour(d);
  }
  // For open water `c` already equals waterColour(d), so this blend leaves it unchanged.
  V3 keep = expV(kFogDensity * -t);
  c = c * keep + waterColour(d) * (V3{1, 1, 1} - keep);
  // Light scattered toward the eye from the shafts along the way.
  constexpr int kSteps = 28;
  // Shafts are sampled at the middle of 28 equal steps. Stopping at 22 units keeps steps below
  // 0.8, and fog has dimmed what lies beyond.
  double reach = std::min(t, 22.0), dt = reach / kSteps;
  V3 glow;
  for (int i = 0; i < kSteps; ++i) {
    double s = (i + 0.5) * dt;
    V3 p = o + d * s;
    double depthFade = std::exp(-0.12 * (kSurface - p.y));
    // Multiplying by `dt` keeps the brightness independent of the number of steps.
    glow += expV(kFogDensity * -s) * (lightShafts(p) * depthFade * dt);
  }
  c += V3{0.35, 0.75, 0.85} * glow * 0.16;
  // Darker toward the corners, as through a diving mask.
  double edge = sx * sx * 0.28 + sy * sy * 0.35;
  return c * (1 - 0.55 * smoothstep(0.15, 0.9, edge));
}

}  // namespace artwork

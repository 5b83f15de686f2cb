/*
 * Renders a tide pool by ray marching a height field for the rock and distance functions for the
 * things on the pool floor. A view ray is first marched against the rock alone, no further than
 * the water plane. If it reaches the water, the surface is shaded by mixing a reflection of the
 * sky with a second, refracted march that does include the things. Haze is blended over rock and
 * water, and the finished colour is made more saturated.
 */
#include <array>
#include <cmath>
#include <iterator>

#include "tools/artwork/noise.h"
#include "tools/artwork/picture_render.h"
#include "tools/artwork/pictures.h"
#include "tools/artwork/sea_life.h"

namespace artwork {
namespace {

// Points from the scene toward the sun; shadow rays travel along it.
const V3 kSun = normalize(V3{-0.5, 0.62, 0.62});
const V3 kSunLight = V3{1.0, 0.92, 0.8} * 1.9;
const V3 kSkyLight = V3{0.35, 0.5, 0.85} * 0.42;
const Camera kCamera = Camera::lookAt({0.2, 2.7, -4.6}, {0.2, 0.3, 3.0}, 52);
constexpr double kWater = 0.0;          // the level of the pool and the sea
constexpr double kFar = 60.0;
constexpr double kWaterIndex = 1 / 1.33;
const V3 kAbsorption{0.75, 0.2, 0.16};  // per unit of path in water
const V3 kInScatter{0.015, 0.1, 0.16};

// ---- the rock shelf, the pool in it and the sea beyond ----

double poolShape(double x, double z) {
  double wx = x + 0.5 * (noise2(x * 0.7 + 3, z * 0.7) - 0.5), wz = z + 0.5 * (noise2(x * 0.7, z * 0.7 + 9) - 0.5);
  return std::sqrt(std::pow((wx - 0.3) / 3.6, 2) + std::pow((wz - 1.2) / 2.5, 2));
}

// `octaves` sets the detail of the rough rock: marching and shadows ask for few to save time,
// normals for more. Heights from different counts therefore differ slightly at the same point.
double ground(double x, double z, int octaves) {
  double e = poolShape(x, z);
  double rough = fbm2(x * 0.9, z * 0.9, octaves);
  double ridges = 1 - std::fabs(2 * noise2(x * 0.55 + 7, z * 0.55) - 1);
  double rock = 0.02 + 0.7 * rough * rough + 0.3 * ridges * ridges;
  double floor = -0.6 + 0.3 * e * e + 0.04 * fbm2(x * 4, z * 4, 3);
  double h = mix(floor, rock, smoothstep(0.78, 1.12, e));
  // Beyond the shelf the rock falls away under the sea, broken by a few boulders.
  double drop = smoothstep(5.5, 8.5, z + 1.5 * noise2(x * 0.4, 5));
  double boulders = std::max(0.0, fbm2(x * 0.35 + 11, z * 0.35, 3) - 0.52) * 5.0;
  return mix(h, -2.5 + boulders, drop);
}

// ---- things lying on the pool floor ----

struct Thing {
  V3 at;
  double turn, size;
  int kind;  // 0 starfish, 1 spiral shell, 2 scallop, 3 pebble, 4 beadlet anemone
  V3 colour;
};

const Thing kThings[] = {
    {{-1.05, 0, 0.95}, 0.4, 0.62, 0, {0.95, 0.36, 0.12}},
    {{1.45, 0, 1.3}, 2.1, 0.45, 0, {0.6, 0.18, 0.5}},
    {{0.85, 0, 2.3}, -0.5, 0.8, 1, {}},
    {{-0.2, 0, 1.8}, 0.5, 0.55, 2, {}},
    {{-0.1, 0, 1.25}, 0, 0.1, 3, {0.55, 0.52, 0.48}},
    {{0.45, 0, 1.25}, 0, 0.07, 3, {0.7, 0.64, 0.55}},
    {{-0.5, 0, 2.1}, 0, 0.09, 3, {0.35, 0.36, 0.38}},
    {{1.9, 0, 2.1}, 0, 0.12, 3, {0.62, 0.58, 0.5}},
    {{-1.6, 0, 2.3}, 0, 0.08, 3, {0.72, 0.7, 0.66}},
    {{0.45, 0, 0.5}, 1.1, 0.5, 1, {}},
    {{-2.35, 0, 1.25}, 0, 0.12, 4, {0.75, 0.04, 0.06}},
    {{-2.2, 0, 1.55}, 0, 0.09, 4, {0.8, 0.08, 0.05}},
    {{2.55, 0, 1.9}, 0, 0.13, 4, {0.7, 0.03, 0.08}},
    {{-0.9, 0, 2.95}, 0, 0.1, 4, {0.78, 0.06, 0.05}},
};

constexpr std::size_t kThingCount = std::size(kThings);

// Where each thing rests on the floor, found once.
const std::array<V3, kThingCount>& restingPlaces() {
  static const std::array<V3, kThingCount> places = [] {
    std::array<V3, kThingCount> out;
    for (std::size_t i = 0; i < kThingCount; ++i) out[i] = {kThings[i].at.x, ground(kThings[i].at.x, kThings[i].at.z, 4), kThings[i].at.z};
    return out;
  }();
  return places;
}

// Finds the index from the address, so `t` must refer to an element of kThings and not to a copy.
V3 placed(const Thing& t) { return restingPlaces()[std::size_t(&t - kThings)]; }

double thingDistance(const Thing& t, V3 p) {
  V3 q = turnY(p - placed(t), t.turn);
  switch (t.kind) {
    case 0: return starfishDistance(q, t.size);
    // The axis is raised by 0.22 of the size, less than the 0.31 radius at the mouth, so the shell
    // sits partly in the floor. shadeUnderwater repeats this offset to keep the pattern on the
    // shape.
    case 1: return spiralShellDistance(turnX(q - V3{0, t.size * 0.22, 0}, 0.0), t.size);
    case 2: return scallopDistance(q, t.size);
    case 4: {
      // A soft dome, a little squat, sitting on its foot.
      V3 s{q.x, q.y / 0.85 - t.size * 0.3, q.z};
      return (length(s) - t.size) * 0.8;
    }
    default: {
      // Stretching space distorts distances; the factor 0.6 below matches the smallest divisor, so
      // the result does not overstate the true distance.
      V3 s{q.x / 1.3, q.y / 0.6, q.z};
      return (length(s) - t.size) * 0.6;
    }
  }
}

// Nearest thing and its distance, or -1.
int nearestThing(V3 p, double& distance) {
  int best = -1;
  distance = 1e9;
  for (int i = 0; i < int(kThingCount); ++i) {
    const Thing& t = kThings[i];
    V3 c = placed(t);
    double bound = length(p - c) - t.size * 1.3;
    if (bound > distance) continue;
    // Far from a thing, its bounding sphere stands in for the exact shape. Values above 0.05
    // cannot be taken for a hit, as the tolerance in march reaches just 0.012 at the 8 units used
    // under water.
    double d = bound > 0.05 ? bound : thingDistance(t, p);
    if (d < distance) distance = d, best = i;
  }
  return best;
}

// ---- marching ----

struct Hit {
  double t;
  int thing;  // -1 for the rock or sand
  bool found;
};

// Rising rays above this level are given up, so ground() must stay below it.
constexpr double kHighestRock = 1.4;

Hit march(V3 o, V3 d, double tMax, bool withThings) {
  double t = 0.01;
  for (int i = 0; i < 220 && t < tMax; ++i) {
    V3 p = o + d * t;
    if (p.y > kHighestRock && d.y >= 0) break;
    // Height above the ground is not the distance to it, as a slope may be nearer sideways, so
    // half of it is used as the step.
    double h = (p.y - ground(p.x, p.z, 5)) * 0.5;
    int thing = -1;
    if (withThings) {
      double dt;
      thing = nearestThing(p, dt);
      if (dt < h) h = dt;
      else thing = -1;
    }
    // The tolerance grows with distance, where detail is smaller on the screen, and the minimum
    // step below keeps grazing rays from stalling.
    if (h < 0.0015 * t) return {t, thing, true};
    t += std::max(h, 0.002);
  }
  return {t, -1, false};
}

V3 groundNormal(V3 p) {
  constexpr double e = 0.004;
  // Uses seven octaves where the march used five, so shading shows finer relief than the surface
  // that was hit.
  double hx = ground(p.x + e, p.z, 7) - ground(p.x - e, p.z, 7), hz = ground(p.x, p.z + e, 7) - ground(p.x, p.z - e, 7);
  return normalize(V3{-hx, 2 * e, -hz});
}

V3 thingNormal(int i, V3 p) {
  constexpr double e = 0.002;
  const Thing& t = kThings[i];
  auto f = [&](V3 q) { return thingDistance(t, q); };
  return normalize(V3{f(p + V3{e, 0, 0}) - f(p - V3{e, 0, 0}), f(p + V3{0, e, 0}) - f(p - V3{0, e, 0}),
                      f(p + V3{0, 0, e}) - f(p - V3{0, 0, e})});
}

double sunShadow(V3 p, bool withThings) {
  double shade = 1, t = 0.02;
  for (int i = 0; i < 32 && t < 6; ++i) {
    V3 q = p + kSun * t;
    if (q.y > kHighestRock) break;
    double h = q.y - ground(q.x, q.z, 4);
    if (withThings) {
      double d;
      nearestThing(q, d);
      h = std::min(h, d);
    }
    // The narrowest clearance relative to the distance travelled gives a soft edge: passing 0.05
    // above the rock at t = 1 leaves half the sun.
    shade = std::min(shade, 10 * h / t);
    if (shade < 0.01) return 0;
    t += std::clamp(h * 0.6, 0.02, 0.3);
  }
  return clamp01(shade);
}

V3 sky(V3 d) {
  double up = clamp01(d.y);
  V3 c = mix(V3{0.46, 0.62, 0.86}, V3{0.04, 0.14, 0.52}, std::pow(up, 0.35));
  double sun = std::max(dot(d, kSun), 0.0);
  c += V3{1.0, 0.85, 0.6} * (0.5 * std::pow(sun, 8) + 24 * std::pow(sun, 900));
  // Clouds lie on a flat plane, so the division needs a ray that clearly rises; the fade up to
  // 0.12 hides their stretching near the horizon.
  if (d.y > 0.01) {
    double u = d.x / d.y, v = d.z / d.y;
    double cloud = smoothstep(0.52, 0.78, fbm2(u * 0.5 + 3, v * 0.35, 5));
    c = mix(c, V3{1.25, 1.22, 1.2} * (0.8 + 0.5 * sun), cloud * smoothstep(0.0, 0.12, d.y) * 0.85);
  }
  return c;
}

// Builds the colour in layers, with later ones covering earlier ones. Their masks depend on height
// relative to the water at 0, and sand comes last so that it hides weed on the flat floor.
V3 rockAlbedo(V3 p, V3 n) {
  double grain = fbm2(p.x * 7, p.z * 7 + p.y * 3, 4);
  V3 c = mix(V3{0.13, 0.12, 0.11}, V3{0.42, 0.36, 0.3}, grain * grain * 1.3);
  // Barnacle speckle and yellow lichen on the tops, green weed and wet dark rock near the water.
  double speck = smoothstep(0.78, 0.86, noise2(p.x * 60, p.z * 60));
  c = mix(c, V3{0.8, 0.78, 0.72}, speck * 0.6 * smoothstep(0.05, 0.25, p.y));
  double lichen = smoothstep(0.6, 0.75, fbm2(p.x * 1.7 + 4, p.z * 1.7, 4)) * smoothstep(0.35, 0.7, p.y) * n.y;
  c = mix(c, V3{0.75, 0.6, 0.18}, lichen * 0.7);
  double wet = smoothstep(0.28, 0.02, p.y);
  double weed = smoothstep(0.45, 0.65, fbm2(p.x * 2.3, p.z * 2.3 + 8, 4)) * smoothstep(0.35, -0.1, p.y);
  c = c * (1 - 0.4 * wet);
  c = mix(c, V3{0.12, 0.3, 0.08}, weed * 0.85);
  double sand = smoothstep(-0.2, -0.45, p.y) * smoothstep(0.7, 0.95, n.y);
  return mix(c, V3{0.6, 0.52, 0.38} * (0.8 + 0.4 * noise2(p.x * 30, p.z * 30)), sand);
}

// Light at a surface point; `underwater` dims the sun by its path down and adds caustics.
V3 light(V3 p, V3 n, V3 albedo, bool underwater, bool withThings) {
  double lambert = std::max(dot(n, kSun), 0.0);
  double sun = lambert > 0 ? lambert * sunShadow(p, withThings) : 0;
  V3 ambient = kSkyLight * (0.55 + 0.45 * n.y);
  V3 direct = kSunLight * sun;
  if (underwater) {
    double depth = std::max(kWater - p.y, 0.0);
    // Depth over kSun.y is the slanted path of the sunlight. At a depth of 0.6 it is about 0.98,
    // which leaves roughly 48 percent of the red but 82 percent of the green.
    V3 down = expV(kAbsorption * (-depth / kSun.y));
    direct = direct * down * (0.5 + 0.9 * caustic(p.x * 0.7 + 0.3 * p.y, p.z * 0.7));
    ambient = ambient * down * 0.7;
  }
  return albedo * (direct + ambient);
}

V3 shadeUnderwater(V3 o, V3 d) {
  Hit hit = march(o, d, 8, true);
  if (!hit.found) return kInScatter * 0.6;
  V3 p = o + d * hit.t;
  V3 n, albedo;
  if (hit.thing >= 0) {
    const Thing& t = kThings[hit.thing];
    n = thingNormal(hit.thing, p);
    V3 q = turnY(p - placed(t), t.turn);
    albedo = t.kind == 0 ? starfishColour(q, t.size, t.colour)
             : t.kind == 1 ? spiralShellColour(q - V3{0, t.size * 0.22, 0}, t.size)
             : t.kind == 2 ? scallopColour(q, t.size)
             : t.kind == 4 ? t.colour * (0.8 + 0.4 * smoothstep(0.0, t.size, q.y))
                           : t.colour * (0.85 + 0.3 * noise3(q * 40));
  } else {
    n = groundNormal(p);
    albedo = rockAlbedo(p, n);
  }
  V3 c = light(p, n, albedo, true, true);
  // What the water takes from the surface colour is replaced by its own scattered light in the
  // same proportion, so distant points fade to the water's tint.
  V3 keep = expV(kAbsorption * -hit.t);
  return c * keep + kInScatter * (V3{1, 1, 1} - keep);
}

V3 waterNormal(V3 p, double strength) {
  constexpr double e = 0.01;
  auto w = [](double x, double z) { return fbm2(x * 2.2, z * 4.0, 4) + 0.5 * noise2(x * 9, z * 13); };
  double c = w(p.x, p.z);
  return normalize(V3{-(w(p.x + e, p.z) - c) / e * strength, 1, -(w(p.x, p.z + e) - c) / e * strength});
}

// A touch more colour than the light gives: the sunny look of a holiday photograph.
V3 vivid(V3 c) {
  double luma = dot(c, V3{0.3, 0.59, 0.11});
  V3 grey{luma, luma, luma};
  // A weight of 1.3 goes beyond `c`, away from grey, so a strong colour can leave 0..1: pure red
  // gets a green of -0.09.
  return mix(grey, c, 1.3);
}

V3 tidePoolScene(double sx, double sy) {
  V3 o = kCamera.eye, d = kCamera.ray(sx, sy);
  double tWater = d.y < 0 ? (kWater - o.y) / d.y : 1e9;
  // Rock beyond the water's surface is under water: the march need not go past it.
  Hit hit = march(o, d, std::min(kFar, tWater), false);
  V3 colour;
  double t;
  // The second test catches descending rays that ran out of steps or distance before the water, so
  // they are not drawn as sky.
  if (tWater < hit.t || (!hit.found && d.y < 0)) {
    t = tWater;
    V3 p = o + d * t;
    double open = smoothstep(4.5, 8.0, p.z);
    V3 n = waterNormal(p * (1 - 0.6 * open), mix(0.012, 0.03, open));
    V3 r = reflect(d, n);
    // A ripple can tip the reflection below the horizon; folding it upward keeps it in the sky.
    r.y = std::fabs(r.y);
    // Schlick's approximation: about 2 percent is reflected looking straight down, nearly
    // everything at a grazing angle.
    double fresnel = 0.02 + 0.98 * std::pow(1 - std::max(-dot(d, n), 0.0), 5);
    V3 below;
    V3 into;
    if (refract(d, n, kWaterIndex, into)) below = shadeUnderwater(p, into);
    colour = mix(below, sky(r), fresnel);
  } else if (hit.found) {
    t = hit.t;
    V3 p = o + d * t;
    V3 n = groundNormal(p);
    colour = light(p, n, rockAlbedo(p, n), false, false);
  } else {
    return sky(d);
  }
  // Haze toward the horizon.
  double haze = 1 - std::exp(-std::max(t - 4.0, 0.0) * 0.015);
  return mix(colour, sky(V3{d.x, 0.02, d.z}) * 0.9, haze);
}

}  // namespace

V3 tidePoolRadiance(double sx, double sy) {
  return vivid(tidePoolScene(sx, sy));
}

}  // namespace artwork

/*
 * Models a starfish and two shells as pairs of functions, one giving an approximate signed
 * distance for ray marching and the other the surface colour. Both functions of a pair work in
 * polar coordinates of the same object frame, so their patterns line up when the caller passes the
 * same point. The solids are intersections taken with max, and the factors below one shorten the
 * estimates so that a marcher is less likely to step through a surface.
 */
#include "tools/artwork/sea_life.h"

#include <cmath>

#include "tools/artwork/noise.h"

namespace artwork {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The cosine peaks five times a turn: at angle 0 the reach is the full size, and at 36 degrees,
// between two arms, it falls to 0.26 of it.
double armReach(double angle, double size) {
  constexpr double kInner = 0.26;
  return size * (kInner + (1 - kInner) * std::pow(0.5 + 0.5 * std::cos(5 * angle), 1.9));
}

}  // namespace

// A positive angle carries +x toward +z. Lengths are kept, so distances measured in the turned
// frame hold in the world.
V3 turnY(V3 p, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {c * p.x - s * p.z, p.y, s * p.x + c * p.z};
}

V3 turnX(V3 p, double a) {
  double c = std::cos(a), s = std::sin(a);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

double starfishDistance(V3 q, double size) {
  double r = std::hypot(q.x, q.z), a = std::atan2(q.z, q.x);
  double reach = armReach(a, size);
  // Capped at 1 so that the root below stays real outside the outline.
  double along = std::min(r / reach, 1.0);
  double thickness = size * (0.05 + 0.13 * std::sqrt(1 - along * along)) * (0.6 + 0.4 * reach / size);
  // The arms bend gently over the ground.
  double lift = size * 0.06 * std::pow(r / size, 2) * std::sin(3 * a + 1.0);
  double knobs = size * 0.012 * noise3(q * (28 / size));
  double outline = (r - reach) * 0.55;
  double top = q.y - lift - thickness - knobs;
  double bottom = -q.y + lift;
  return std::max({outline, top * 0.8, bottom});
}

V3 starfishColour(V3 q, double size, V3 base) {
  double r = std::hypot(q.x, q.z), a = std::atan2(q.z, q.x);
  double along = r / armReach(a, size);
  // Pale knobs in rows along the arms, a darker centre.
  double knob = smoothstep(0.7, 0.85, noise3(q * (40 / size)));
  V3 c = mix(base * (0.7 + 0.4 * along), V3{1.0, 0.85, 0.6}, knob * 0.45);
  return mix(c, base * 0.45, smoothstep(0.25, 0, r / size));
}

double spiralShellDistance(V3 q, double size) {
  constexpr double kWhorls = 6.5;
  double t = q.x / size;
  double tc = std::clamp(t, 0.0, 1.0);
  double radius = size * 0.3 * std::pow(1 - tc, 1.25) + size * 0.01;
  double rho = std::hypot(q.y, q.z), a = std::atan2(q.z, q.y);
  // The angle jumps by a full turn behind the shell, which changes the phase by exactly 1 and so
  // leaves the cosine without a seam.
  double phase = a / (2 * kPi) + tc * kWhorls;
  double suture = std::pow(0.5 + 0.5 * std::cos(2 * kPi * phase), 10);
  double body = (rho - radius * (1 - 0.08 * suture)) * 0.6;
  return std::max({body, -q.x - size * 0.02, q.x - size});
}

V3 spiralShellColour(V3 q, double size) {
  // Must equal the value in spiralShellDistance, or the bands drift away from the grooves.
  constexpr double kWhorls = 6.5;
  double t = std::clamp(q.x / size, 0.0, 1.0);
  double a = std::atan2(q.z, q.y);
  double phase = a / (2 * kPi) + t * kWhorls;
  // One brown band just above each suture, and brown flecks scattered over the cream.
  double band = 0.5 + 0.5 * std::cos(2 * kPi * (phase + 0.3));
  double flecks = smoothstep(0.6, 0.72, noise3(q * (45 / size)));
  V3 cream{1.0, 0.86, 0.64}, brown{0.6, 0.28, 0.1};
  V3 c = mix(cream, brown, std::min(1.0, smoothstep(0.7, 0.95, band) * 0.7 + flecks * 0.6));
  // Pearly pink inside the aperture.
  return mix(c, V3{0.95, 0.7, 0.65}, smoothstep(0.03, 0.0, q.x / size));
}

double scallopDistance(V3 q, double size) {
  double r = std::hypot(q.x, q.z), a = std::atan2(q.x, q.z);
  double rib = 0.5 + 0.5 * std::cos(16 * a);
  V3 s{q.x / size, q.y / (size * 0.32), (q.z - size * 0.1) / (size * 0.95)};
  double dome = (length(s) - 1) * size * 0.3 - size * 0.015 * rib;
  // The angle is measured from +z, so this keeps about 66 degrees to either side of the opening;
  // multiplying by r turns the excess angle into an arc length.
  double fan = (std::fabs(a) - 1.15) * r * 0.7;
  double ground = -q.y;
  // A low box around the hinge, joined to the fan by the min below.
  double ears = std::max({std::fabs(q.x) - size * 0.32, std::fabs(q.z - size * 0.05) - size * 0.12, q.y - size * 0.08});
  return std::min(std::max({dome, fan, ground}), std::max(ears, ground));
}

V3 scallopColour(V3 q, double size) {
  double r = std::hypot(q.x, q.z), a = std::atan2(q.x, q.z);
  double rib = 0.5 + 0.5 * std::cos(16 * a);
  double growth = 0.5 + 0.5 * std::sin(r / size * 40);
  V3 c = mix(V3{0.85, 0.28, 0.14}, V3{0.98, 0.7, 0.5}, rib * 0.5 + growth * 0.25);
  return c;
}

}  // namespace artwork

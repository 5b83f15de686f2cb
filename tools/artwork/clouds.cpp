#include "tools/artwork/clouds.h"

#include <algorithm>
#include <cmath>

namespace artwork {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct P3 {
  double x, y, z;
};

// Scales the shape uniformly so that it just fits the coordinate limits (with a margin),
// centred on the origin, and rounds every coordinate to the nearest integer.
Cloud fitToLimits(const std::vector<P3>& points, double fill) {
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const P3& p : points) {
    double c[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  double limit[3] = {kCloudLimitXY, kCloudLimitXY, kCloudLimitZ};
  double scale = 1e30;
  for (int a = 0; a < 3; ++a) scale = std::min(scale, 2 * limit[a] * fill / std::max(hi[a] - lo[a], 1e-9));
  Cloud cloud;
  for (const P3& p : points) {
    double c[3] = {p.x, p.y, p.z};
    CloudPoint q;
    for (int a = 0; a < 3; ++a) q[std::size_t(a)] = int16_t(std::lround((c[a] - (lo[a] + hi[a]) / 2) * scale));
    cloud.push_back(q);
  }
  return cloud;
}

double hash01(int n) {
  unsigned h = unsigned(n) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return (h & 0xFFFFFF) / double(0x1000000);
}

}  // namespace

Cloud seaUrchin() {
  // Spine directions spread evenly over the ball (a golden-angle spiral).
  constexpr int kSpines = 56;
  constexpr double kSpineWidth = 0.24;  // radians from a spine's axis to the foot of its cone
  constexpr double kBody = 1.0, kSpineLength = 0.75, kFlattening = 0.82;
  std::vector<P3> spines;
  for (int i = 0; i < kSpines; ++i) {
    double y = 1 - 2 * (i + 0.5) / kSpines, r = std::sqrt(1 - y * y), a = i * kPi * (3 - std::sqrt(5.0));
    spines.push_back({r * std::cos(a), y, r * std::sin(a)});
  }
  std::vector<P3> points;
  for (int row = 0; row < kCloudRows; ++row) {
    double theta = kPi * (row + 0.5) / kCloudRows;
    for (int cell = 0; cell < kCloudCells; ++cell) {
      // Odd rows sit half a cell round, so the dots do not line up into meridians.
      double phi = 2 * kPi * (cell + 0.5 * (row & 1)) / kCloudCells;
      P3 d{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      double spike = 0;
      for (int s = 0; s < kSpines; ++s) {
        const P3& a = spines[std::size_t(s)];
        double angle = std::acos(std::clamp(d.x * a.x + d.y * a.y + d.z * a.z, -1.0, 1.0));
        double t = std::max(0.0, 1 - angle / kSpineWidth);
        spike = std::max(spike, t * t * t * (0.75 + 0.25 * hash01(s)));
      }
      double radius = kBody + kSpineLength * spike;
      points.push_back({d.x * radius, d.y * radius * kFlattening, d.z * radius});
    }
  }
  return fitToLimits(points, 0.97);
}

Cloud spiralShell() {
  constexpr double kTurns = 4.25;
  constexpr double kGrowthPerTurn = 1.62;
  constexpr double kCoil = 0.36, kTube = 0.27;
  // The drop per turn that lets each whorl rest on the one before.
  constexpr double kDrop = kTube * (kGrowthPerTurn + 1) / (kGrowthPerTurn - 1) * 0.92;
  constexpr int kRibs = 9;
  const double k = std::log(kGrowthPerTurn) / (2 * kPi);
  const double endAngle = 2 * kPi * kTurns;
  std::vector<P3> points;
  for (int row = 0; row < kCloudRows; ++row) {
    double u = row / double(kCloudRows - 1);
    // Rows closer together toward the apex, where the whorls are small.
    double angle = endAngle * std::pow(u, 0.8);
    double s = std::exp(k * (angle - endAngle));
    double coil = kCoil * s, tube = kTube * s * (1 + 0.08 * std::pow(u, 6));
    double height = -kDrop * s;
    P3 radial{std::cos(angle), 0, std::sin(angle)};
    for (int cell = 0; cell < kCloudCells; ++cell) {
      double v = 2 * kPi * cell / kCloudCells;
      double rib = 1 + 0.07 * std::cos(kRibs * angle) * (1 - std::pow(u, 4));
      double across = coil + tube * rib * std::cos(v), up = height + tube * rib * 1.1 * std::sin(v);
      points.push_back({radial.x * across, up, radial.z * across});
    }
  }
  return fitToLimits(points, 0.97);
}

Cloud starfish() {
  constexpr double kInner = 0.34, kOuter = 1.0;
  constexpr double kArmSharpness = 1.7;
  constexpr double kDome = 0.26, kTipCurl = 0.12;
  std::vector<P3> points;
  for (int row = 0; row < kCloudRows; ++row) {
    double phi = 2 * kPi * row / kCloudRows;
    double arm = std::pow(0.5 + 0.5 * std::cos(5 * phi), kArmSharpness);
    double reach = kInner + (kOuter - kInner) * arm;
    for (int cell = 0; cell < kCloudCells; ++cell) {
      double s = std::pow((cell + 1) / double(kCloudCells), 0.75);
      double r = s * reach;
      // A low dome, knobbed along the arms, with the arm tips curling up a little.
      double knobs = 0.035 * arm * (0.5 + 0.5 * std::cos(cell * 1.6)) * ((row % 3) == 0 ? 1 : 0.4);
      double z = kDome * std::sqrt(std::max(0.0, 1 - r * r)) * (0.55 + 0.45 * arm) + knobs + kTipCurl * std::pow(r, 4);
      points.push_back({r * std::cos(phi), r * std::sin(phi), z});
    }
  }
  return fitToLimits(points, 0.97);
}

}  // namespace artwork

#include "tools/artwork/clouds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// The shell and the starfish are shown from closer by and turn their full length up and down
// the 200-line screen: a little smaller than the limits allow, so that their ends stay on it.
constexpr double kTallShapeFill = 0.86;

double hash01(int n) {
  unsigned h = unsigned(n) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return (h & 0xFFFFFF) / double(0x1000000);
}

}  // namespace

Cloud seaUrchin() {
  // One spine per row, the spines on rings of latitude from pole to pole; each row's first
  // cells tile the body round the spine's foot, the rest run out along the spine.
  constexpr int kRingCounts[] = {1, 7, 13, 16, 16, 13, 8, 1};
  constexpr int kRings = int(std::size(kRingCounts));
  constexpr int kBodyCells = 30;
  constexpr double kFootTurns = 3.0;
  constexpr double kBody = 1.0, kSpineLength = 1.05, kFlattening = 0.86;
  constexpr double kFootRadius = 0.5 * kPi / (kRings - 1);  // angular radius of a spine's patch of body
  std::vector<P3> points;
  int row = 0;
  for (int ring = 0; ring < kRings; ++ring) {
    double theta = kPi * ring / (kRings - 1);
    for (int k = 0; k < kRingCounts[ring]; ++k, ++row) {
      double phi = 2 * kPi * (k + 0.5 * (ring & 1)) / kRingCounts[ring];
      P3 axis{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      // Two directions across the axis.
      P3 side = std::fabs(axis.y) > 0.9 ? P3{1, 0, 0} : P3{0, 1, 0};
      P3 u{axis.y * side.z - axis.z * side.y, axis.z * side.x - axis.x * side.z, axis.x * side.y - axis.y * side.x};
      double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
      u = {u.x / ul, u.y / ul, u.z / ul};
      P3 w{axis.y * u.z - axis.z * u.y, axis.z * u.x - axis.x * u.z, axis.x * u.y - axis.y * u.x};
      double length = kSpineLength * (0.65 + 0.35 * hash01(row));
      for (int cell = 0; cell < kCloudCells; ++cell) {
        P3 d;
        double radius;
        if (cell < kBodyCells) {
          // A spiral out from the spine's foot, three turns, so that each cell lies beside the
          // one before.
          double a = 2 * kPi * kFootTurns * cell / kBodyCells, r = kFootRadius * std::sqrt((cell + 0.5) / kBodyCells);
          double ca = std::cos(a) * std::sin(r), sa = std::sin(a) * std::sin(r), cr = std::cos(r);
          d = {axis.x * cr + u.x * ca + w.x * sa, axis.y * cr + u.y * ca + w.y * sa, axis.z * cr + u.z * ca + w.z * sa};
          radius = kBody;
        } else {
          d = axis;
          radius = kBody + length * (cell - kBodyCells + 1) / double(kCloudCells - kBodyCells);
        }
        points.push_back({d.x * radius, d.y * radius * kFlattening, d.z * radius});
      }
    }
  }
  return fitToLimits(points, 0.97);
}

Cloud spiralShell() {
  // Rows run along the coil from the apex to the aperture, cells round the tube: each row is
  // one ring of dots, like the ribs of a wentletrap.
  constexpr double kTurns = 5.0;
  constexpr double kGrowthPerTurn = 1.5;
  constexpr double kCoil = 0.3, kTube = 0.2;
  // The drop per turn that lets each whorl rest on the one before.
  constexpr double kDrop = kTube * (kGrowthPerTurn + 1) / (kGrowthPerTurn - 1) * 0.95;
  // The cells go round the part of the tube that shows; the inner side, pressed against the
  // whorl before, is left out.
  constexpr double kTubeFrom = -2.2, kTubeTo = 2.3;
  const double k = std::log(kGrowthPerTurn) / (2 * kPi);
  const double endAngle = 2 * kPi * kTurns;
  std::vector<P3> points;
  for (int row = 0; row < kCloudRows; ++row) {
    double u = row / double(kCloudRows - 1);
    // Rows closer together toward the apex, where the whorls are small.
    double angle = endAngle * std::pow(u, 0.75);
    double s = std::exp(k * (angle - endAngle));
    double coil = kCoil * s, tube = kTube * s;
    for (int cell = 0; cell < kCloudCells; ++cell) {
      double v = kTubeFrom + (kTubeTo - kTubeFrom) * cell / (kCloudCells - 1);
      double across = coil + tube * std::cos(v), down = kDrop * s + tube * 1.1 * std::sin(v);
      points.push_back({std::cos(angle) * across, down, std::sin(angle) * across});
    }
  }
  return fitToLimits(points, kTallShapeFill);
}

Cloud starfish() {
  // Fifteen rows to an arm, side by side across it; the cells run from the centre out to the
  // tip, so the dots draw lines along the arms that meet at the tips.
  constexpr int kArms = 5;
  constexpr int kRowsPerArm = kCloudRows / kArms;
  constexpr double kArmLength = 1.0, kBaseHalfWidth = 0.3, kTipHalfWidth = 0.045;
  constexpr double kDome = 0.22, kTipCurl = 0.1;
  // The star lies tilted 72 degrees back about the x axis. It forms when only the cloud's Y
  // angle still turns, and the angles it has then (the music's cues set them) would show a star
  // in the x-y plane nearly edge on for the whole phase; tilted, it turns its face to the viewer.
  const double tilt = -72 * kPi / 180, tiltCos = std::cos(tilt), tiltSin = std::sin(tilt);
  // Each arm a little different in length and in the way it bends.
  constexpr double kReach[kArms] = {1.0, 0.93, 0.97, 0.9, 0.95};
  constexpr double kBend[kArms] = {0.18, -0.12, 0.08, -0.2, 0.14};
  std::vector<P3> points;
  for (int row = 0; row < kCloudRows; ++row) {
    int arm = row / kRowsPerArm;
    double across = (row % kRowsPerArm) / double(kRowsPerArm - 1) * 2 - 1;  // -1..1 over the arm
    for (int cell = 0; cell < kCloudCells; ++cell) {
      double s = (cell + 0.5) / kCloudCells;
      double heading = 2 * kPi * arm / kArms + kPi / 2 + kBend[arm] * s * s;
      P3 axis{std::cos(heading), std::sin(heading), 0}, side{-axis.y, axis.x, 0};
      // Wide at the root, tapering, rounded off at the tip.
      double taper = std::pow(1 - s, 0.75) * (0.85 + 0.15 * std::cos(kPi * s));
      double half = kTipHalfWidth * std::sqrt(std::max(0.0, 1 - std::pow(s, 8))) + (kBaseHalfWidth - kTipHalfWidth) * taper;
      double along = kArmLength * kReach[arm] * s, off = across * half;
      // A low dome across the arm, knobbed along it, the tips curling up a little.
      double knobs = 0.02 * (0.5 + 0.5 * std::cos(cell * 1.3)) * (row % 3 == 1 ? 1 : 0.3);
      double z = kDome * (1 - s * s) * std::sqrt(std::max(0.0, 1 - across * across)) + knobs + kTipCurl * std::pow(s, 3);
      double y = axis.y * along + side.y * off;
      points.push_back({axis.x * along + side.x * off, y * tiltCos - z * tiltSin, y * tiltSin + z * tiltCos});
    }
  }
  return fitToLimits(points, kTallShapeFill);
}

}  // namespace artwork

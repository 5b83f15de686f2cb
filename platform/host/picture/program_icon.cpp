#include "platform/host/picture/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace platform {

namespace {

// Coordinates are fractions of the icon's side, from its top left corner.
constexpr int kSubsamples = 8;  // per axis, per icon pixel

struct Colour {
  uint8_t r, g, b;
};

// A simple emblem that reads at 16 pixels: three shapes of strongly different colours, each
// at least a fifth of the side across.
constexpr double kCornerRadius = 0.2;
constexpr Colour kBacking = {0x0B, 0x1A, 0x3C};  // night blue
constexpr double kPoolRadius = 0.4;
constexpr Colour kPool = {0x1F, 0xB8, 0xC8};  // sea green
constexpr double kRippleRadius = 0.3, kRippleWidth = 0.035;
constexpr Colour kRipple = {0x8F, 0xE8, 0xEC};
constexpr double kStarOuter = 0.29, kStarInner = 0.145;
constexpr Colour kStar = {0xFF, 0x8C, 0x2E};  // starfish orange
constexpr int kStarArms = 5;
constexpr double kCentre = 0.5;

struct Point {
  double x, y;
};

// The starfish: its arms' tips and the hollows between them, the first tip straight up.
std::vector<Point> starOutline() {
  std::vector<Point> points;
  for (int i = 0; i < 2 * kStarArms; ++i) {
    double angle = std::numbers::pi * i / kStarArms - std::numbers::pi / 2;
    double r = i % 2 ? kStarInner : kStarOuter;
    points.push_back({kCentre + r * std::cos(angle), kCentre + r * std::sin(angle)});
  }
  return points;
}

bool insideSquare(double x, double y) {
  double r = kCornerRadius;
  double dx = std::max({r - x, 0.0, x - (1 - r)});
  double dy = std::max({r - y, 0.0, y - (1 - r)});
  return dx * dx + dy * dy <= r * r;
}

double distanceFromCentre(double x, double y) { return std::hypot(x - kCentre, y - kCentre); }

// Even-odd rule: a ray to the right crosses the outline an odd number of times.
bool insidePolygon(const std::vector<Point>& polygon, double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Point& a = polygon[i];
    const Point& b = polygon[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// The colour at (x, y), or nullptr outside the icon; the shapes in painting order.
const Colour* colourAt(const std::vector<Point>& star, double x, double y) {
  if (!insideSquare(x, y)) return nullptr;
  if (insidePolygon(star, x, y)) return &kStar;
  double d = distanceFromCentre(x, y);
  if (std::abs(d - kRippleRadius) <= kRippleWidth / 2) return &kRipple;
  if (d <= kPoolRadius) return &kPool;
  return &kBacking;
}

std::string hex(Colour c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

}  // namespace

std::vector<uint32_t> drawIcon(int size) {
  const std::vector<Point> star = starOutline();
  std::vector<uint32_t> pixels(std::size_t(size) * std::size_t(size));
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double sum[3] = {0, 0, 0};
      int covered = 0;
      for (int sy = 0; sy < kSubsamples; ++sy) {
        for (int sx = 0; sx < kSubsamples; ++sx) {
          double x = (px + (sx + 0.5) / kSubsamples) / size, y = (py + (sy + 0.5) / kSubsamples) / size;
          const Colour* c = colourAt(star, x, y);
          if (!c) continue;
          ++covered;
          sum[0] += c->r, sum[1] += c->g, sum[2] += c->b;
        }
      }
      uint32_t argb = 0;
      if (covered) {
        argb = uint32_t(std::lround(255.0 * covered / (kSubsamples * kSubsamples))) << 24;
        for (int k = 0; k < 3; ++k) argb |= uint32_t(std::lround(sum[k] / covered)) << (16 - 8 * k);
      }
      pixels[std::size_t(py) * std::size_t(size) + std::size_t(px)] = argb;
    }
  }
  return pixels;
}

std::string iconSvg() {
  // Drawn on a 256-unit square; the shapes and colours are those drawIcon paints.
  constexpr double kSide = 256;
  auto n = [](double fraction) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", fraction * kSide);
    return std::string(text);
  };
  std::string points;
  for (const Point& p : starOutline()) points += (points.empty() ? "" : " ") + n(p.x) + "," + n(p.y);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
         "  <rect width=\"256\" height=\"256\" rx=\"" + n(kCornerRadius) + "\" fill=\"" + hex(kBacking) + "\"/>\n"
         "  <circle cx=\"" + n(kCentre) + "\" cy=\"" + n(kCentre) + "\" r=\"" + n(kPoolRadius) + "\" fill=\"" +
         hex(kPool) + "\"/>\n"
         "  <circle cx=\"" + n(kCentre) + "\" cy=\"" + n(kCentre) + "\" r=\"" + n(kRippleRadius) +
         "\" fill=\"none\" stroke=\"" + hex(kRipple) + "\" stroke-width=\"" + n(kRippleWidth) + "\"/>\n"
         "  <polygon points=\"" + points + "\" fill=\"" + hex(kStar) + "\"/>\n"
         "</svg>\n";
}

}  // namespace platform

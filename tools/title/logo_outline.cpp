#include "tools/title/logo_outline.h"

#include <array>

namespace title {
namespace {

constexpr double kH = kLetterHeight;
constexpr double kStem = 7.5;     // vertical strokes
constexpr double kBowlSide = 7;  // the right-hand side of the round letters
constexpr double kBar = 6.5;      // horizontal strokes
constexpr double kMid = kH / 2;
constexpr double kBowlBottom = 27;  // where the bowl of the P ends
constexpr double kCorner = 1.5;    // outer corners: crisp but not sharp
constexpr double kRound = 10;      // the round sides of D and O
constexpr double kGap = 2.2;       // between letters

// A rounded box from (x0, y0) to (x1, y1), y down, with a radius per corner; `cut` removes it
// from what the parts before it built.
struct Part {
  double x0, y0, x1, y1;
  double topLeft, topRight, bottomRight, bottomLeft;
  bool cut = false;
};

struct Glyph {
  double width;
  int count;
  std::array<Part, 4> parts;
};

constexpr double c = kCorner;

const Glyph kT{22, 2, {{{0, 0, 22, kBar, c, c, c, c}, {7.25, 0, 14.75, kH, 0, 0, c, c}}}};
const Glyph kI{kStem, 1, {{{0, 0, kStem, kH, c, c, c, c}}}};
const Glyph kD{21.5, 2, {{{0, 0, 21.5, kH, c, kRound, kRound, c}, {kStem, kBar, 21.5 - kBowlSide, kH - kBar, 0, 3.5, 3.5, 0, true}}}};
const Glyph kE{17, 4,
               {{{0, 0, kStem, kH, c, 0, 0, c},
                {0, 0, 17, kBar, c, c, c, 0},
                {0, kMid - kBar / 2, 14.5, kMid + kBar / 2, 0, c, c, 0},
                {0, kH - kBar, 17, kH, 0, c, c, c}}}};
const Glyph kP{21, 3,
               {{{0, 0, kStem, kH, c, 0, c, c},
                {0, 0, 21, kBowlBottom, c, 8, 8, 0},
                {kStem, kBar, 21 - kBowlSide, kBowlBottom - kBar, 0, 3, 3, 0, true}}}};
const Glyph kO{21.5, 2, {{{0, 0, 21.5, kH, kRound, kRound, kRound, kRound}, {kBowlSide, kBar, 21.5 - kBowlSide, kH - kBar, 4, 4, 4, 4, true}}}};
const Glyph kL{16, 2, {{{0, 0, kStem, kH, c, c, 0, c}, {0, kH - kBar, 16, kH, 0, c, c, c}}}};

const std::array<const Glyph*, 8> kWord{&kT, &kI, &kD, &kE, &kP, &kO, &kO, &kL};

double boxDistance(const Part& p, double x, double y) {
  double cx = (p.x0 + p.x1) / 2;
  double cy = (p.y0 + p.y1) / 2;
  double px = x - cx;
  double py = y - cy;
  double r = py > 0 ? (px > 0 ? p.bottomRight : p.bottomLeft) : (px > 0 ? p.topRight : p.topLeft);
  double qx = (px < 0 ? -px : px) - (p.x1 - p.x0) / 2 + r;
  double qy = (py < 0 ? -py : py) - (p.y1 - p.y0) / 2 + r;
  double outside = length(qx > 0 ? qx : 0, qy > 0 ? qy : 0);
  double inside = qx > qy ? qx : qy;
  return (inside < 0 ? inside : 0) + outside - r;
}

double glyphDistance(const Glyph& g, double x, double y) {
  double d = kFar;
  for (int i = 0; i < g.count; ++i) {
    const Part& p = g.parts[std::size_t(i)];
    double b = boxDistance(p, x, y);
    if (p.cut) {
      d = d > -b ? d : -b;
    } else {
      d = d < b ? d : b;
    }
  }
  return d;
}

struct Placement {
  std::array<double, 8> left{};
};

// Letters side by side, the whole word (with its lean) centred in the picture.
Placement placeWord() {
  Placement p;
  double total = kSlant * kH - kGap;
  for (const Glyph* g : kWord) total += g->width + kGap;
  double x = (kWidth - total) / 2;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    p.left[i] = x;
    x += kWord[i]->width + kGap;
  }
  return p;
}

const Placement kPlacement = placeWord();

// Horizontal slits through the lower part of the word, widening toward the water: centre and
// half height, in units from the top of the letters.
struct Slit {
  double centre, half;
};
constexpr std::array<Slit, 3> kSlits{{{32.5, 0.35}, {37.0, 0.55}, {41.2, 0.75}}};

double slitCut(double d, double y) {
  for (const Slit& s : kSlits) {
    double band = (y > s.centre ? y - s.centre : s.centre - y) - s.half;
    d = d > -band ? d : -band;
  }
  return d;
}

}  // namespace

double logoDistance(double u, double v) {
  double y = v - kLetterTop;
  double lean = kSlant * (kH - y);
  double d = kFar;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    double x = u - kPlacement.left[i] - lean;
    if (x < -kFar || x > kWord[i]->width + kFar) continue;
    double g = glyphDistance(*kWord[i], x, y);
    d = d < g ? d : g;
  }
  return slitCut(d, y);
}

Vec2 glyphToLogo(int index, double x, double y) {
  return {x + kPlacement.left[std::size_t(index) % kWord.size()] + kSlant * (kH - y), y + kLetterTop};
}

Vec2 logoNormal(double u, double v) {
  constexpr double h = 0.2;
  double gx = logoDistance(u + h, v) - logoDistance(u - h, v);
  double gy = logoDistance(u, v + h) - logoDistance(u, v - h);
  double n = length(gx, gy);
  if (n < 1e-9) return {0, 0};
  return {gx / n, gy / n};
}

}  // namespace title

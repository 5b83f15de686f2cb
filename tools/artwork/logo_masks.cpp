/*
 * Turns a word into a grid mask by measuring distances: each letter becomes centre lines in its
 * own box, the boxes are laid side by side and centred, and a cell is set when its centre lies
 * within half a stroke of a line. A sampled sine curve below the word is tested the same way with
 * a thinner stroke. Both parts use cell units with y growing downward, so a change of stroke, cap
 * height or wave must still fit the 48 cells.
 */
#include "tools/artwork/logo_masks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace artwork {
namespace {

constexpr double kStroke = 5.2;     // letter stroke width in cells
constexpr double kTop = 4.0;        // top of the letters
constexpr double kHeight = 30.0;    // cap height
constexpr double kGap = 2.5;        // space between letters
// The wave's ink runs from 41 - 2.2 - 1.6 = 37.2 to 44.8, clear of the letters, which end at 4 +
// 30 = 34, and inside the 48 cells.
constexpr double kWaveY = 41.0;     // centre line of the wave under the word
constexpr double kWaveAmp = 2.2;
constexpr double kWavePeriod = 17.0;
constexpr double kWaveStroke = 3.2;
constexpr double kPi = 3.14159265358979323846;

struct Point {
  double x, y;
};
using Polyline = std::vector<Point>;

struct Glyph {
  double width;
  std::vector<Polyline> strokes;  // centre lines in the glyph box, inset by half a stroke
};

// Projects p onto the line and clamps to the ends, which rounds the stroke ends; a zero-length
// segment counts as the point a.
double segmentDistance(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
  double ex = p.x - a.x - t * dx, ey = p.y - a.y - t * dy;
  return std::sqrt(ex * ex + ey * ey);
}

// Half an ellipse (or a whole one) as a polyline: angle 0 points right, 90 down.
Polyline arc(double cx, double cy, double rx, double ry, double fromDeg, double toDeg) {
  Polyline line;
  constexpr int kSteps = 48;
  for (int i = 0; i <= kSteps; ++i) {
    double a = (fromDeg + (toDeg - fromDeg) * i / kSteps) * kPi / 180.0;
    line.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return line;
}

Glyph glyphFor(char letter) {
  const double h = kStroke / 2, top = h, bottom = kHeight - h, mid = kHeight / 2;
  switch (letter) {
    case 'T': {
      double w = 18;
      return {w, {{{h, top}, {w - h, top}}, {{w / 2, top}, {w / 2, bottom}}}};
    }
    case 'I':
      return {6, {{{3, top}, {3, bottom}}}};
    case 'D': {
      double w = 17, r = (bottom - top) / 2;
      // The arc ends at x = 3.24, just right of the stem at 2.6, and the two points added below
      // join it to the stem.
      Polyline bowl = arc(w - h - r * 0.9, mid, r * 0.9, r, -90, 90);
      bowl.insert(bowl.begin(), {h, top});
      bowl.push_back({h, bottom});
      return {w, {{{h, top}, {h, bottom}}, bowl}};
    }
    case 'E': {
      double w = 14;
      return {w, {{{w - h, top}, {h, top}, {h, bottom}, {w - h, bottom}}, {{h, mid}, {w - h - 1.5, mid}}}};
    }
    case 'P': {
      double w = 15, r = (mid + 1 - top) / 2;
      Polyline bowl = arc(w - h - r, top + r, r, r, -90, 90);
      bowl.insert(bowl.begin(), {h, top});
      bowl.push_back({h, top + 2 * r});
      return {w, {{{h, top}, {h, bottom}}, bowl}};
    }
    case 'O': {
      double w = 17;
      return {w, {arc(w / 2, mid, w / 2 - h, mid - h, 0, 360)}};
    }
    case 'L': {
      double w = 14;
      return {w, {{{h, top}, {h, bottom}, {w - h, bottom}}}};
    }
    default:
      throw std::invalid_argument("no glyph for this letter");
  }
}

double polylineDistance(Point p, const Polyline& line) {
  // With fewer than two points the result stays 1e9, which no stroke reaches.
  double best = 1e9;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) best = std::min(best, segmentDistance(p, line[i], line[i + 1]));
  return best;
}

}  // namespace

LogoMask drawLogoWord(const char* word) {
  std::vector<Glyph> glyphs;
  double total = 0;
  for (const char* c = word; *c; ++c) {
    glyphs.push_back(glyphFor(*c));
    // The gap goes only between letters: T, I, D, E give 55 + 3 * 2.5 = 62.5, so that word starts
    // at (75 - 62.5) / 2 = 6.25.
    total += glyphs.back().width + (c == word ? 0 : kGap);
  }
  // Place the glyphs' strokes in cell coordinates, centred across the grid.
  std::vector<Polyline> strokes;
  double x = (kMaskRows - total) / 2;
  for (const Glyph& g : glyphs) {
    for (const Polyline& s : g.strokes) {
      Polyline placed;
      for (Point p : s) placed.push_back({p.x + x, p.y + kTop});
      strokes.push_back(placed);
    }
    x += g.width + kGap;
  }
  Polyline wave;
  // An empty word puts waveFrom at 39.1 and waveTo at 35.9, so the wave gets no points and the
  // mask stays blank.
  double waveFrom = (kMaskRows - total) / 2 + kWaveStroke / 2, waveTo = kMaskRows - waveFrom;
  for (double wx = waveFrom; wx <= waveTo; wx += 0.25)
    wave.push_back({wx, kWaveY + kWaveAmp * std::sin(2 * kPi * (wx - waveFrom) / kWavePeriod)});

  LogoMask mask{};
  for (int r = 0; r < kMaskRows; ++r) {
    for (int c = 0; c < kMaskCells; ++c) {
      Point p{r + 0.5, c + 0.5};
      bool on = polylineDistance(p, wave) < kWaveStroke / 2;
      for (const Polyline& s : strokes) on = on || polylineDistance(p, s) < kStroke / 2;
      mask[std::size_t(r * kMaskCells + c)] = on ? 1 : 0;
    }
  }
  return mask;
}

}  // namespace artwork

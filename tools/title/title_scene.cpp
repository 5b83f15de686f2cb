#include "tools/title/title_scene.h"

#include <array>

#include "tools/title/chrome.h"
#include "tools/title/logo_outline.h"

namespace title {
namespace {

constexpr int kSamples = 8;  // per pixel side: 64 samples a pixel

// Drop shadow: down and to the right, soft, a dark sea blue.
constexpr double kShadowX = 2.6;
constexpr double kShadowY = 3.6;
constexpr Rgb kShadow{0.02, 0.07, 0.24};

// The reflection: the letters mirrored at the waterline, squashed, sinking into the dark.
constexpr double kSquash = 0.6;
constexpr double kReflectDepth = kLetterHeight * kSquash + 1;  // gone where the mirrored tops end
constexpr Rgb kWaterTint{0.40, 0.75, 1.0};
constexpr double kRippleFreq = 0.8;   // radians per square unit of depth
constexpr double kBandFreq = 2.3;

constexpr Rgb kGleam{0.55, 0.95, 1.0};
constexpr Rgb kStar{1.0, 1.0, 1.0};

struct Glint {
  int letter;
  double x, y;   // in the upright glyph
  double reach;  // length of each ray
  double power;
};
constexpr std::array<Glint, 3> kGlints{{
    {0, 1.6, 1.2, 12, 1.0},  // the T's top left corner
    {4, 15.5, 2.0, 6, 0.7},  // the shoulder of the P
    {6, 19.2, 30, 5, 0.55},  // the flank of the second O
}};

Rgb shadowColor(double u, double v) {
  double ds = logoDistance(u - kShadowX, v - kShadowY);
  double a = 1 - smoothstep(-1.0, 1.6, ds);
  return scale(kShadow, a);
}

// The letters are solid blocks: behind each face, toward the lower right, its side in the
// dark, lit a little by the water near the face.
constexpr double kDepth = 2.0;
constexpr double kDepthX = 0.55;
constexpr double kDepthY = 0.83;
constexpr int kDepthSteps = 12;
constexpr Rgb kSideNear{0.20, 0.50, 0.80};
constexpr Rgb kSideFar{0.06, 0.18, 0.45};
constexpr double kRim = 0.55;  // a dark line where face and side meet
constexpr Rgb kRimColour{0.0, 0.02, 0.08};

Rgb letterColor(double u, double v) {
  double d = logoDistance(u, v);
  if (d < 0) return chromeColor(v, -d, logoNormal(u, v));
  if (d < kRim && logoDistance(u - kRim * kDepthX, v - kRim * kDepthY) < 0) return kRimColour;
  for (int i = 1; i <= kDepthSteps; ++i) {
    double t = kDepth * i / kDepthSteps;
    if (logoDistance(u - t * kDepthX, v - t * kDepthY) < 0) return mix(kSideNear, kSideFar, double(i) / kDepthSteps);
  }
  return shadowColor(u, v);
}

Rgb reflectionColor(double u, double v) {
  double depth = v - kWaterLine;
  double fade = 1 - depth / kReflectDepth;
  if (fade <= 0) return {};
  double ripple = (0.2 + 0.045 * depth) * detSin(kRippleFreq * depth + 0.06 * u);
  double mu = u + ripple;
  double mv = kWaterLine - depth / kSquash;
  double wave = detSin(kBandFreq * depth);
  // Where a wave crest faces the sky it flashes: short bright dashes along the crests.
  double across = (2 * u - kWidth) / kWidth;
  double crest = smoothstep(0.85, 1.0, wave) * smoothstep(0.75, 1.0, detSin(0.23 * u + 1.9 * depth));
  Rgb flash = scale(kGleam, 1.5 * crest * fade * clamp01(1 - across * across));
  double d = logoDistance(mu, mv);
  if (d >= 0) return flash;
  Rgb c = tint(chromeColor(mv, -d, logoNormal(mu, mv)), kWaterTint);
  double band = 0.85 + 0.15 * wave;
  return add(scale(c, 0.8 * fade * fade * band), flash);
}

Rgb gleamColor(double u, double v) {
  double depth = (v - kWaterLine) / 0.7;
  double across = (2 * u - kWidth) / kWidth;
  double spread = 1 - across * across;
  if (spread <= 0) return {};
  return scale(kGleam, 0.5 * spread * spread / (1 + depth * depth));
}

Rgb glintColor(double u, double v) {
  double light = 0;
  for (const Glint& g : kGlints) {
    Vec2 at = glyphToLogo(g.letter, g.x, g.y);
    double dx = u - at.x;
    double dy = v - at.y;
    double r2 = dx * dx + dy * dy;
    double core = r2 < 16 ? (1 - r2 / 16) / (1 + r2 / 0.6) : 0;
    double ax = dx < 0 ? -dx : dx;
    double ay = dy < 0 ? -dy : dy;
    double rayH = ax < g.reach ? powInt(1 - ax / g.reach, 2) / (1 + dy * dy / 0.09) : 0;
    double rayV = ay < g.reach ? powInt(1 - ay / g.reach, 2) / (1 + dx * dx / 0.09) : 0;
    // Short diagonal rays make it an eight-pointed star.
    double ad = dx - dy < 0 ? dy - dx : dx - dy;
    double as = dx + dy < 0 ? -dx - dy : dx + dy;
    double diagonal = r2 < g.reach * g.reach / 9 ? (1 - 9 * r2 / (g.reach * g.reach)) / (1 + (ad * as) / 0.12) : 0;
    light += g.power * (core + 0.9 * (rayH + rayV) + 0.35 * diagonal);
  }
  return scale(kStar, light);
}

}  // namespace

Rgb sceneColor(double u, double v) {
  Rgb c = v < kWaterLine ? letterColor(u, v) : add(reflectionColor(u, v), gleamColor(u, v));
  return add(c, glintColor(u, v));
}

std::vector<Rgb> renderScene() {
  std::vector<Rgb> picture(std::size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb sum;
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          double u = x + (i + 0.5) / kSamples;
          double v = (y + (j + 0.5) / kSamples) * kPixelAspect;
          Rgb c = sceneColor(u, v);
          sum = add(sum, {clamp01(c.r), clamp01(c.g), clamp01(c.b)});
        }
      }
      picture[std::size_t(y) * kWidth + std::size_t(x)] = scale(sum, 1.0 / (kSamples * kSamples));
    }
  }
  return picture;
}

}  // namespace title

/*
 * Precomputes the tunnel's tables: a blue colour ramp, the screen positions of points along
 * several spirals, and a circular path of offsets. buildSpirals drives buildSpiralVariant, which
 * takes each point's distance from spiralRadius and its direction from the sine table. Vertical
 * positions are stored already multiplied by the screen width, so a column and a row offset add up
 * to a pixel address.
 */
#include "scenes/tunnel/tunnel_geometry.h"

#include "video/screen.h"

namespace {

constexpr int kSineMask = 4095;
constexpr int kCentreColumn = 160, kCentreRow = 100;

// The spiral: each step turns 384 entries, and a sub-step accumulator adds 7 more whenever it
// passes 1016, so neighbouring rings do not line up.
constexpr int kTurnPerStep = 384;
constexpr int kAccumulatorStep = 384;
constexpr int kAccumulatorWrap = 1016;
constexpr int kExtraTurn = 7;
constexpr int kVariantAngleStep = 64;
constexpr int kBlockAccumulatorStep = 128;
constexpr int kFarDepth = 24576, kDepthPerStep = 6, kDepthShift = 3;
constexpr int kRadiusScale = 30720, kDepthBias = 128, kRadiusBase = 32;

constexpr int kPathAngleStep = 16;
constexpr int kPathXShift = 12;  // cos / 4096: -8..7
constexpr int kPathYShift = 9;   // sin / 512: -56..55

constexpr int kBrightRampEnd = 10, kPlateauEnd = 60;
constexpr uint8_t kNearShades[] = {45, 37, 29, 21};  // entries 61..64

constexpr std::array<uint8_t, 3 * kGradientEntries> makeGradient() {
  std::array<uint8_t, 3 * kGradientEntries> g{};
  for (int e = 1; e <= kGradientEntries; ++e) {
    // Red and green stay 0. Blue climbs 2 to 20 over entries 1 to 10, goes on from 20 to 45 over
    // 11 to 60, then takes the four listed shades.
    int blue = e <= kBrightRampEnd ? 2 * e : e <= kPlateauEnd ? 45 - (61 - e) / 2 : kNearShades[e - kPlateauEnd - 1];
    g[std::size_t(3 * (e - 1) + 2)] = uint8_t(blue);
  }
  return g;
}

int scaled(int radius, int16_t unit) { return (radius * unit) >> 15; }

}  // namespace

const std::array<uint8_t, 3 * kGradientEntries> TunnelGradient = makeGradient();

void loadTunnelGradient() {
  waitVerticalRetrace();
  writeDac(1, TunnelGradient.data(), kGradientEntries);
}

int spiralRadius(int i) {
  int depth = (kFarDepth - kDepthPerStep * i) >> kDepthShift;
  // The radius grows with i: i = 0 gives 30720 / (3072 + 128) + 32 = 41, i = 4000 gives 30720 /
  // (72 + 128) + 32 = 185. i must stay below 4266, where the divisor reaches 0.
  return kRadiusScale / (depth + kDepthBias) + kRadiusBase;
}

int buildSpiralVariant(SpiralVariant& variant, int v, int accumulator, const SineEntry* sine) {
  int angle = kVariantAngleStep * v;
  for (int i = 0; i < kTunnelSlots; ++i) {
    accumulator += kAccumulatorStep;
    // From 0 the accumulator goes 384, 768, 1152, which wraps to 136, so the third step turns 391
    // entries instead of 384.
    if (accumulator >= kAccumulatorWrap) {
      accumulator -= kAccumulatorWrap;
      angle += kExtraTurn;
    }
    angle = (angle + kTurnPerStep) & kSineMask;
    int r = spiralRadius(i);
    int x = scaled(r, sine[angle].cos), y = scaled(r, sine[angle].sin);
    // Slots run backwards, so slot 0 holds the last and widest point.
    int slot = kTunnelSlots - 1 - i;
    variant.column[slot] = int16_t(x + kCentreColumn);
    // Nothing is clipped: y = -150 gives row -50 and offset -16000.
    variant.rowOffset[slot] = (y + kCentreRow) * kScreenWidth;
  }
  return accumulator;
}

void buildSpirals(SpiralVariant* const variants[kSpiralVariants], const SineEntry* sine) {
  for (int b = 0; b < kSpiralVariants / 2; ++b) {
    int accumulator = kBlockAccumulatorStep * b;
    accumulator = buildSpiralVariant(*variants[2 * b], 2 * b, accumulator, sine);
    // The odd variant carries on from the even one's accumulator; its own result is dropped
    // because the next pair starts afresh at 128 * b.
    buildSpiralVariant(*variants[2 * b + 1], 2 * b + 1, accumulator, sine);
  }
}

void buildPath(PathTable& path, const SineEntry* sine) {
  for (int k = 0; k < kPathSteps; ++k) {
    const SineEntry& e = sine[kPathAngleStep * k];
    // Repeats the same turn through the table, so a reader can run on past its end without
    // wrapping. kPathEntries must be a multiple of kPathSteps, or the last copy would overrun.
    for (int copy = 0; copy < kPathEntries; copy += kPathSteps) {
      path.dx[k + copy] = int16_t(e.cos >> kPathXShift);
      path.dyRows[k + copy] = (e.sin >> kPathYShift) * kScreenWidth;
    }
  }
}

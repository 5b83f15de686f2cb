/*
 * Generates two point clouds from byte masks, blends between pairs of clouds and adds a moving
 * ripple. The builders fill a cloud in one shared row-by-row index order, prepareMorph stores
 * point n of two clouds as a target and a difference, and interpolateMorph or copyMorphTargets
 * turns that block into the work cloud. applyWave then changes the work cloud in place, so it
 * needs a freshly rebuilt one each frame or the lifts would add up.
 */
#include "scenes/morph/morph_clouds.h"

namespace {

constexpr int kGridStep = 56;
constexpr int kArchedFirstX = -2100, kFlatFirstX = 2100, kFirstY = -1344;
constexpr int kArchAngleStep = 32, kArchAngleBase = 256;
constexpr int kArchDepthShift = 5;  // s / 32
constexpr int16_t kSheetDepth = 1024;
constexpr int kSineMask = 4095;
constexpr int kWavePointShift = 6;  // sin / 64
constexpr int kWaveRowShift = 7;    // cos / 128
constexpr uint16_t kWaveAdvance = 128;

// The product is formed in 32 bits and the division truncates toward zero: target 100, delta -50,
// t 1, n 4 gives 100 - 12 = 88. At t = n the cast back to 16 bits undoes any wrap in delta.
int16_t between(int16_t target, int16_t delta, int32_t t, int32_t n) { return int16_t(target + int32_t(delta) * t / n); }

MorphAxis axis(int16_t from, int16_t to) { return {int16_t(from - to), to}; }

}  // namespace

void buildArchedCloud(CloudPoint* cloud, const uint8_t* mask, const SineEntry* sine) {
  for (int r = 0; r < kCloudRows; ++r) {
    for (int c = 0; c < kCloudCells; ++c) {
      int n = r * kCloudCells + c;
      int s = sine[(kArchAngleStep * (kCloudCells - c) + kArchAngleBase) & kSineMask].sin;
      // Negating before the shift rounds the two sheets differently: s = 33 gives 1 + 1024 = 1025
      // in front but -2 - 1024 = -1026 behind.
      int z = mask[n] == 1 ? (s >> kArchDepthShift) + kSheetDepth : ((-s) >> kArchDepthShift) - kSheetDepth;
      cloud[n] = {int16_t(kArchedFirstX + kGridStep * r), int16_t(kFirstY + kGridStep * c), int16_t(z)};
    }
  }
}

void buildFlatCloud(CloudPoint* cloud, const uint8_t* mask) {
  for (int r = 0; r < kCloudRows; ++r) {
    for (int c = 0; c < kCloudCells; ++c) {
      int n = r * kCloudCells + c;
      int16_t z = mask[n] == 0 ? kSheetDepth : int16_t(-kSheetDepth);
      // Row 0 sits at x = 2100 here and at -2100 in the arched cloud, so a morph between the two
      // carries the rows through each other.
      cloud[n] = {int16_t(kFlatFirstX - kGridStep * r), int16_t(kFirstY + kGridStep * c), z};
    }
  }
}

void prepareMorph(const CloudPoint* from, const CloudPoint* to, MorphPoint* block) {
  for (int n = 0; n < kCloudPoints; ++n) {
    block[n] = {axis(from[n].x, to[n].x), axis(from[n].y, to[n].y), axis(from[n].z, to[n].z)};
  }
}

// A morph of no steps has nowhere to come from: it shows its target.
void interpolateMorph(const MorphPoint* block, int16_t t, int16_t n, CloudPoint* work) {
  if (n == 0) {
    copyMorphTargets(block, work);
    return;
  }
  for (int i = 0; i < kCloudPoints; ++i) {
    const MorphPoint& m = block[i];
    work[i] = {between(m.x.target, m.x.delta, t, n), between(m.y.target, m.y.delta, t, n), between(m.z.target, m.z.delta, t, n)};
  }
}

void copyMorphTargets(const MorphPoint* block, CloudPoint* work) {
  for (int i = 0; i < kCloudPoints; ++i) work[i] = {block[i].x.target, block[i].y.target, block[i].z.target};
}

void applyWave(CloudPoint* work, WavePhases& phases, const SineEntry* sine) {
  for (int r = 0; r < kCloudRows; ++r) {
    int rowLift = sine[(phases.row + r + 1) & kSineMask].cos >> kWaveRowShift;
    for (int c = 0; c < kCloudCells; ++c) {
      int n = r * kCloudCells + c;
      CloudPoint& p = work[n];
      if (p.z < 0) continue;
      // The point phase runs on through n across row ends, while rowLift is the same for a whole
      // row.
      int pointLift = sine[(phases.point + n + 1) & kSineMask].sin >> kWavePointShift;
      p.z = int16_t(p.z + pointLift + rowLift);
    }
  }
  // A phase is back where it began after 4096 / 128 = 32 calls.
  phases.row = uint16_t((phases.row + kWaveAdvance) & kSineMask);
  phases.point = uint16_t((phases.point + kWaveAdvance) & kSineMask);
}

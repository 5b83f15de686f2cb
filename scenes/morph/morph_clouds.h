// The morph scene's clouds: the two built from the logo masks, the morph blocks that pair two
// shapes point by point, and the passes that rebuild the work cloud every frame.
#pragma once

#include <cstdint>

#include "scenes/cloud/point_cloud.h"
#include "video/sine_table.h"

// One axis of one point in a morph: delta = from - to (wrapping in 16 bits), target = to.
struct MorphAxis {
  int16_t delta, target;
};
struct MorphPoint {
  MorphAxis x, y, z;
};
static_assert(sizeof(MorphPoint) == 12);
constexpr uint16_t kMorphBlockParagraphs = kCloudPoints * sizeof(MorphPoint) / 16;
static_assert(kMorphBlockParagraphs == 2700);

// A sheet arched toward the viewer where the mask is 1, its mirror image behind where it is 0.
void buildArchedCloud(CloudPoint* cloud, const uint8_t* mask, const SineEntry* sine);
// Two flat sheets, rows running the other way: the mask's 1-cells behind, its 0-cells in front.
void buildFlatCloud(CloudPoint* cloud, const uint8_t* mask);
void prepareMorph(const CloudPoint* from, const CloudPoint* to, MorphPoint* block);
// work = target + trunc(delta * t / n): t = n gives the source, t = 0 the target.
void interpolateMorph(const MorphPoint* block, int16_t t, int16_t n, CloudPoint* work);
void copyMorphTargets(const MorphPoint* block, CloudPoint* work);

// A ripple over the front half of the cloud (z >= 0); the phases move on 128 entries a call.
struct WavePhases {
  uint16_t row, point;
};
void applyWave(CloudPoint* work, WavePhases& phases, const SineEntry* sine);

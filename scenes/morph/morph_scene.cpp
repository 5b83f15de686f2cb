#include "scenes/morph/morph_scene.h"

#include <cstring>

#include "runtime/cues.h"
#include "runtime/data_file.h"
#include "runtime/memory.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/morph/logo_masks.h"
#include "scenes/morph/morph_clouds.h"
#include "scenes/morph/morph_palette.h"
#include "scenes/morph/morph_state.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

constexpr int kMorphBlocks = 5;
constexpr uint16_t kCloudBytes = kCloudPoints * sizeof(CloudPoint);

struct MorphSceneBlocks {
  BlockHandle morph[kMorphBlocks];  // M1..M5
  BlockHandle shape1, shape2, shape3, work;
  BlockHandle dots[2];
};

MorphSceneBlocks blocks;

CloudPoint* cloudIn(BlockHandle block) { return reinterpret_cast<CloudPoint*>(blockBytes(block, kCloudBytes)); }
MorphPoint* morphIn(int index) {
  return reinterpret_cast<MorphPoint*>(blockBytes(blocks.morph[index], kCloudPoints * sizeof(MorphPoint)));
}
DotList* dotsIn(BlockHandle block) { return reinterpret_cast<DotList*>(blockBytes(block, sizeof(DotList))); }

struct FrameState {
  CloudPoint* shape1;
  CloudPoint* work;
  const MorphPoint* morph;  // the current morph block
  DotListPair lists;
};

// M1: shape 1 -> arched, M2: arched -> flat, M3: flat -> shape 1, M4: shape 1 -> shape 2,
// M5: shape 2 -> shape 3. The arched and flat clouds pass through S2 and S3 before the file's
// shapes 2 and 3 take their places.
void prepareScene() {
  for (int m : {1, 2, 3, 4, 0}) blocks.morph[m] = allocBlock(kMorphBlockParagraphs);
  blocks.shape1 = allocBlock(kCloudParagraphs);
  blocks.shape2 = allocBlock(kCloudParagraphs);
  blocks.shape3 = allocBlock(kCloudParagraphs);
  blocks.work = allocBlock(kCloudParagraphs);
  blocks.dots[0] = allocBlock(kDotListParagraphs);
  blocks.dots[1] = allocBlock(kDotListParagraphs);
  std::memset(dotsIn(blocks.dots[0]), 0, sizeof(DotList));

  buildSineTable(true);
  CloudPoint* s1 = cloudIn(blocks.shape1);
  CloudPoint* s2 = cloudIn(blocks.shape2);
  CloudPoint* s3 = cloudIn(blocks.shape3);
  readDataFile(reinterpret_cast<uint8_t*>(s1), kCloudBytes);
  buildArchedCloud(s2, ArchedMask.data(), sineTable());
  prepareMorph(s1, s2, morphIn(0));
  buildFlatCloud(s3, FlatMask.data());
  prepareMorph(s2, s3, morphIn(1));
  prepareMorph(s3, s1, morphIn(2));
  readDataFile(reinterpret_cast<uint8_t*>(s2), kCloudBytes);
  prepareMorph(s1, s2, morphIn(3));
  readDataFile(reinterpret_cast<uint8_t*>(s3), kCloudBytes);
  prepareMorph(s2, s3, morphIn(4));
  freeBlock(blocks.shape2);
  freeBlock(blocks.shape3);
}

void releaseScene() {
  freeBlock(blocks.shape1);
  freeBlock(blocks.dots[0]);
  freeBlock(blocks.dots[1]);
  freeBlock(blocks.work);
  for (BlockHandle m : blocks.morph) freeBlock(m);
}

// What the work cloud is rebuilt from in a phase that holds a shape.
enum class Hold { shape1, targets, wavyTargets };

void buildHeldCloud(FrameState& f, Hold hold) {
  if (hold == Hold::shape1) {
    std::memcpy(f.work, f.shape1, kCloudBytes);
    return;
  }
  copyMorphTargets(f.morph, f.work);
  if (hold == Hold::wavyTargets) applyWave(f.work, morphVariables.wave, sineTable());
}

// Frames until the frame after which the cue value is `cue`.
void holdUntilCue(FrameState& f, Hold hold, uint8_t cue) {
  do {
    buildHeldCloud(f, hold);
    drawCloudFrame(f.work, morphVariables.camera, f.lists);
  } while (currentCue() != cue);
}

// Frames until morphHook has counted t from `length` past 0 and switched itself off.
void runMorph(FrameState& f, int block, int16_t length) {
  f.morph = morphIn(block);
  morphVariables.morphLength = length;
  morphVariables.morphCounter = length;
  toggleHook(morphHook);
  do {
    int16_t t = morphVariables.morphCounter;
    interpolateMorph(f.morph, t, morphVariables.morphLength, f.work);
    drawCloudFrame(f.work, morphVariables.camera, f.lists);
  } while (hookEnabled(morphHook));
}

void addSpeed(uint16_t& speed, uint16_t amount) {
  speed = uint16_t(speed + amount);
}

constexpr int16_t kLastMorphCloser = 300;

}  // namespace

void runMorphScene() {
  installMorphHooks();
  prepareScene();

  waitForCue(1);
  fadeToBlackAndClear();
  waitVerticalRetrace();
  loadPalette(MorphPalette);
  waitForCue(2);
  toggleHook(angleHook);
  morphVariables.zoomPosition = kZoomStart;
  toggleHook(zoomHook);

  // The first swap makes the zero-filled list the previous one: the first erase touches only
  // bytes 0 and 1.
  FrameState f{cloudIn(blocks.shape1), cloudIn(blocks.work), morphIn(0), {dotsIn(blocks.dots[0]), dotsIn(blocks.dots[1])}};
  MorphVariables& v = morphVariables;

  holdUntilCue(f, Hold::shape1, 3);  // P1
  runMorph(f, 0, 160);               // P2: shape 1 -> arched
  setSpeeds(30, 2, 10);
  holdUntilCue(f, Hold::targets, 4);  // P3
  addSpeed(v.speedZ, 61);
  runMorph(f, 1, 120);  // P4: arched -> flat
  setSpeeds(0, 0, 0);
  holdUntilCue(f, Hold::wavyTargets, 5);  // P5
  setSpeeds(28, 30, 27);
  holdUntilCue(f, Hold::wavyTargets, 6);  // P6
  addSpeed(v.speedZ, 20);
  addSpeed(v.speedX, 30);
  runMorph(f, 2, 240);  // P7: flat -> shape 1
  setSpeeds(7, 12, 17);
  holdUntilCue(f, Hold::targets, 7);  // P8
  runMorph(f, 3, 60);                 // P9: shape 1 -> shape 2
  v.camera.viewerDistance = int16_t(v.camera.viewerDistance - kLastMorphCloser);
  setSpeeds(0, 16, 0);
  holdUntilCue(f, Hold::targets, 8);  // P10
  runMorph(f, 4, 60);                 // P11: shape 2 -> shape 3
  holdUntilCue(f, Hold::targets, 9);  // P12

  toggleHook(angleHook);
  releaseScene();
}

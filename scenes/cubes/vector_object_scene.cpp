/*
 * Runs the cube scene's frame loop and its script. Each pass draws and fills the points computed
 * by the pass before, shows them after the retrace, then rotates, projects and turns the cubes for
 * the next pass. The script comes last because it shifts the projected x values, which
 * projectObject would overwrite. For the same reason shifts do not add up: each is applied to
 * fresh points.
 */
#include "scenes/cubes/vector_object_scene.h"

#include <utility>

#include "runtime/cues.h"
#include "scenes/cubes/cube_object.h"
#include "scenes/cubes/face_outline.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

constexpr uint8_t kExitCue = 18;
constexpr uint8_t kPlane0 = 0x01;
constexpr uint8_t kPlane1 = 0x02;

// Background, buffer 0 alone, buffer 1 alone, both.
constexpr uint8_t kObjectColours[4 * 3] = {0, 0, 20, 20, 0, 40, 30, 0, 50, 40, 0, 60};

// The script.
constexpr uint16_t kExitFrame = 5700;
// The script tests this and the next distance for equality, so the start of 450 and the step of 10
// must land on both exactly.
constexpr uint16_t kRecededDistance = 1010;  // the slide-in runs at this distance
constexpr uint16_t kAllFacesDistance = 1000;
constexpr uint16_t kRecedeFrames = 100;
constexpr uint16_t kRecedeStep = 10;
constexpr uint16_t kSlideStep = 3;
constexpr uint16_t kApproachFirst = 200;
constexpr uint16_t kApproachLast = 235;
constexpr uint16_t kApproachStep = 10;
constexpr uint16_t kExitRecedeStep = 13;
constexpr uint16_t kExitLastOffset = 200;
constexpr int kMiddleCubeFirst = 8;
constexpr int kSmallCubeFirst = 16;

void shiftVertices(int first, int last, int offset) {
  for (int i = first; i < last; ++i) projectedVertices[std::size_t(i)].x = int16_t(projectedVertices[std::size_t(i)].x + offset);
}

}  // namespace

// The copy goes to the page not on display, and the swap follows the flip, so backPage names the
// hidden page again on return.
void showBitPlanes() {
  copyBitPlane(objectBuffers[0], kPlane0, vectorObject.backPage);
  copyBitPlane(objectBuffers[1], kPlane1, vectorObject.backPage);
  setDisplayStart(vectorObject.backPage);
  std::swap(vectorObject.backPage, vectorObject.frontPage);
}

bool advanceObjectScript() {
  VectorObjectState& s = vectorObject;
  if (s.objectFrameCount <= kExitFrame) {
    if (s.splitOffset != 0) {
      // The middle cube stands to the right and the small one to the left by the same offset,
      // closing in by 3 a frame.
      shiftVertices(kMiddleCubeFirst, kSmallCubeFirst, s.splitOffset);
      shiftVertices(kSmallCubeFirst, kObjectVertexCount, -int(s.splitOffset));
      if (s.objectDistance == kRecededDistance) s.splitOffset = uint16_t(s.splitOffset - kSlideStep);
    }
    if (s.objectDistance == kAllFacesDistance) s.faceCount = kObjectFaceCount;
    // From 450, the 56th call finds 1000, turns all faces on and steps to 1010, where this
    // condition fails and the slide-in begins.
    if (s.objectFrameCount <= kRecedeFrames && s.objectDistance <= kAllFacesDistance) s.objectDistance += kRecedeStep;
    ++s.objectFrameCount;
    if (s.objectFrameCount >= kApproachFirst && s.objectFrameCount <= kApproachLast) s.objectDistance -= kApproachStep;
  }
  if (s.objectFrameCount < kExitFrame) {
    // Jumping the counter starts the exit on the next call; this frame still counts as a normal
    // one.
    if (currentCue() == kExitCue) s.objectFrameCount = kExitFrame;
    return false;
  }
  s.objectDistance += kExitRecedeStep;
  // The offset grows by one each frame, so the cubes drift right while they shrink into the
  // distance.
  shiftVertices(0, kObjectVertexCount, s.splitOffset);
  ++s.splitOffset;
  return s.splitOffset > kExitLastOffset;
}

void runVectorObjectScene() {
  buildSineTable(false);
  waitVerticalRetrace();
  setMode0Dh();
  writeDac(0, kObjectColours, 4);
  resetVectorObject();
  for (;;) {
    drawObjectFaces();
    xorFillDown(objectBuffers[0]);
    xorFillDown(objectBuffers[1]);
    waitVerticalRetrace();
    showBitPlanes();
    rotateObject();
    projectObject();
    turnObject();
    if (advanceObjectScript()) return;
  }
}

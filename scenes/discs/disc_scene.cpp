/*
 * Runs the disc scene, one new one-bit picture per frame. Each pass clears discBuffer, places the
 * discs, toggles their outlines and fills them downwards, then waits for the retrace before it
 * writes the palette and copies the picture into one plane. discScene carries the path phases, the
 * counters and the plane mask between passes. The span table and the state must be set up before
 * the first pass.
 */
#include "scenes/discs/disc_scene.h"

#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "scenes/discs/disc_tables.h"
#include "video/screen.h"

namespace {

constexpr uint8_t kEndCue = 19;
constexpr uint16_t kDegrees = 360;
constexpr uint16_t kPageRowBytes = 40;
constexpr uint16_t kPreviousPage = 8000;  // the page the vector object scene left
constexpr uint16_t kPicturePage = 0;
// 200 frames of one 40-byte row each take the display start from 8000 to exactly 0, the picture
// page.
constexpr uint16_t kSlideFrames = 200;
constexpr uint16_t kBrightenAfter = 6000;
constexpr uint16_t kLastFrame = 6070;
// The same four bits twice, so rotating the byte right gives planes 8, 4, 2, 1 in its low half and
// then 8 again.
constexpr uint8_t kStartPlaneMask = 0x88;
constexpr uint8_t kPlaneBits = 0x0F;
constexpr uint8_t kMaxLevel = 63;

// In degrees: where the path starts, how far it moves each frame, and how far each disc is ahead
// of the one before.
struct PathPhase {
  uint16_t start, perFrame, perDisc;
};
constexpr PathPhase kPhaseX1 = {90, 3, 16};
constexpr PathPhase kPhaseX2 = {0, 2, 8};
constexpr PathPhase kPhaseY1 = {90, 1, 24};
constexpr PathPhase kPhaseY2 = {0, 2, 16};

// Blue by pixel value for each palette phase; red and green are 0. The values that hold the
// bit of the plane written in a phase's frame show 40: the newest frame is the brightest.
constexpr uint8_t kDiscBlue[4][16] = {
    {20, 15, 10, 15, 5, 15, 10, 15, 40, 40, 40, 40, 40, 40, 40, 40},
    {20, 5, 10, 10, 40, 40, 40, 40, 15, 15, 15, 15, 40, 40, 40, 40},
    {20, 5, 40, 40, 15, 15, 40, 40, 10, 10, 40, 40, 15, 15, 40, 40},
    {20, 40, 15, 40, 10, 40, 15, 40, 5, 40, 15, 40, 10, 40, 15, 40},
};
// Pixel values 0..7 show DAC entries 0..7, values 8..15 entries 16..23.
constexpr uint8_t kLowColoursEntry = 0;
constexpr uint8_t kHighColoursEntry = 16;
constexpr int kColoursPerRun = 8;

// The sum is worked out as an int and reaches at most 359 + 24 * 44 = 1415 before the remainder
// brings it back into the table.
uint16_t pathIndex(uint16_t phase, const PathPhase& p, int disc) { return uint16_t((phase + p.perDisc * disc) % kDegrees); }
uint16_t advance(uint16_t phase, const PathPhase& p) { return uint16_t((phase + p.perFrame) % kDegrees); }

// Stops at 63, the highest level of a six-bit DAC component; brightness itself climbs to 70 by the
// last frame.
uint8_t brightened(uint8_t level, uint8_t brightness) {
  const int sum = level + brightness;
  return sum >= kMaxLevel ? kMaxLevel : uint8_t(sum);
}

// Red and green rise from 0 along with blue, so the closing fade ends in white for every entry.
void writeColourRun(uint8_t entry, const uint8_t* blue, uint8_t brightness) {
  uint8_t rgb[kColoursPerRun * 3];
  for (int i = 0; i < kColoursPerRun; ++i) {
    rgb[3 * i] = brightened(0, brightness);
    rgb[3 * i + 1] = brightened(0, brightness);
    rgb[3 * i + 2] = brightened(blue[i], brightness);
  }
  writeDac(entry, rgb, kColoursPerRun);
}

}  // namespace

std::array<DiscSpan, kDiscSize> DiscSpanTable;
DiscSceneState discScene;
std::array<DiscPosition, kDiscCount> discPositions;
BitPlaneBuffer discBuffer;

void buildDiscSpanTable() {
  for (int k = 0; k < kDiscSize; ++k) {
    // The right half mirrors the left: columns 0 and 63 both use profile entry 0, column 40 uses
    // entry 23.
    const uint8_t top = DiscProfile[std::size_t(k < kDiscSize / 2 ? k : kDiscSize - 1 - k)];
    DiscSpanTable[std::size_t(k)] = {top, uint8_t(kDiscSize - top)};
  }
}

void resetDiscScene() {
  discScene = {kPhaseX1.start, kPhaseX2.start, kPhaseY1.start, kPhaseY2.start, kPreviousPage, 0, 0, 0, kStartPlaneMask};
}

void placeDiscs() {
  DiscSceneState& s = discScene;
  for (int k = 0; k < kDiscCount; ++k) {
    // Each coordinate is the sum of two path entries, which gives x 0 to 254 and y 0 to 134. At
    // the start disc 1 reads DiscPathX at 106 and 8 degrees.
    discPositions[std::size_t(k)] = {
        int16_t(DiscPathX[pathIndex(s.phaseX1, kPhaseX1, k)] + DiscPathX[pathIndex(s.phaseX2, kPhaseX2, k)]),
        int16_t(DiscPathY[pathIndex(s.phaseY1, kPhaseY1, k)] + DiscPathY[pathIndex(s.phaseY2, kPhaseY2, k)])};
  }
  s.phaseX1 = advance(s.phaseX1, kPhaseX1);
  s.phaseX2 = advance(s.phaseX2, kPhaseX2);
  s.phaseY1 = advance(s.phaseY1, kPhaseY1);
  s.phaseY2 = advance(s.phaseY2, kPhaseY2);
}

// A disc whose box lies inside the picture needs no check per pixel: each column flips one bit
// in two rows of the same byte column, found from the corner once.
void toggleDisc(DiscPosition corner) {
  const bool inside = corner.x >= 0 && corner.x + kDiscSize <= kBitPlaneWidth && corner.y >= 0 &&
                      corner.y + kDiscSize < kBitPlaneHeight;  // the lower outline reaches row y + 64
  if (inside) {
    uint8_t* box = discBuffer.bytes.data() + corner.y * kBitPlaneRowBytes;
    for (int k = 0; k < kDiscSize; ++k) {
      const DiscSpan span = DiscSpanTable[std::size_t(k)];
      const int x = corner.x + k;
      uint8_t* column = box + x / 8;
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      // The first flip starts the fill and the second ends it: with top 10, rows 10 to 53 change.
      // Where discs overlap, an even number of them cancels out.
      column[span.top * kBitPlaneRowBytes] ^= bit;
      column[span.bottom * kBitPlaneRowBytes] ^= bit;
    }
    return;
  }
  for (int k = 0; k < kDiscSize; ++k) {
    const DiscSpan span = DiscSpanTable[std::size_t(k)];
    togglePixel(discBuffer, corner.x + k, corner.y + span.top);
    togglePixel(discBuffer, corner.x + k, corner.y + span.bottom);
  }
}

void showDiscFrame() {
  DiscSceneState& s = discScene;
  // The phase and the plane mask both advance once per frame and must stay in step: phase 0
  // brightens values 8 to 15 just as plane 8 is written.
  const uint8_t* blue = kDiscBlue[s.palettePhase & 3];
  ++s.palettePhase;
  writeColourRun(kLowColoursEntry, blue, s.brightness);
  writeColourRun(kHighColoursEntry, blue + kColoursPerRun, s.brightness);
  const uint8_t planes = s.planeMask & kPlaneBits;
  s.planeMask = uint8_t(s.planeMask >> 1 | s.planeMask << 7);
  copyBitPlane(discBuffer, planes, kPicturePage);
}

bool runDiscFrame() {
  DiscSceneState& s = discScene;
  clearBitPlane(discBuffer);
  placeDiscs();
  for (const DiscPosition& p : discPositions) toggleDisc(p);
  xorFillDown(discBuffer);
  setDisplayStart(s.discDisplayStart);
  // Lowering the start moves the old page down the screen while the disc picture comes in from
  // above.
  if (s.discFrameCount < kSlideFrames) s.discDisplayStart -= kPageRowBytes;
  // The count runs from 6000 to 6069 here, so brightness is raised 70 times, enough to take every
  // component to its limit.
  if (s.discFrameCount >= kBrightenAfter) ++s.brightness;
  if (currentCue() == kEndCue) return false;
  ++s.discFrameCount;
  waitVerticalRetrace();
  showDiscFrame();
  return s.discFrameCount != kLastFrame;
}

void runDiscScene() {
  buildDiscSpanTable();
  resetDiscScene();
  setDisplayStart(kPreviousPage);
  while (runDiscFrame()) {
  }
}

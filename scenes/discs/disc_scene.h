// The XOR disc interference scene: 45 discs on a chain of sine paths, combined by exclusive-or
// into one one-bit picture per frame, written into the four planes in turn so that the screen
// shows the last four frames at once, the newest brightest.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/planar/bit_plane.h"

constexpr int kDiscCount = 45;
constexpr int kDiscSize = 64;

struct DiscSpan {
  uint8_t top, bottom;  // the column covers rows top to bottom - 1 of the disc's box
};
extern std::array<DiscSpan, kDiscSize> DiscSpanTable;

struct DiscPosition {
  int16_t x, y;  // top-left corner of the disc's box
};

struct DiscSceneState {
  uint16_t phaseX1, phaseX2, phaseY1, phaseY2;  // degrees into DiscPathX / DiscPathY
  uint16_t discDisplayStart;                    // video address shown next
  uint16_t discFrameCount;                      // frames completed
  uint8_t brightness;                           // added to every colour component
  uint8_t palettePhase;                         // its low two bits select the palette phase
  uint8_t planeMask;                            // rotated right every frame; low four bits: plane written
};

extern DiscSceneState discScene;
extern std::array<DiscPosition, kDiscCount> discPositions;
extern BitPlaneBuffer discBuffer;

void buildDiscSpanTable();
// The state at the start of the scene.
void resetDiscScene();
// The 45 positions from the path phases, then the phases advance.
void placeDiscs();
// Toggles the disc's upper and lower outline, column by column, into discBuffer.
void toggleDisc(DiscPosition corner);
// Writes the frame's palette phase and copies discBuffer into the next plane.
void showDiscFrame();
// One pass of the frame loop. False when the scene is over: cue 19 before the frame's palette
// and copy, or the frame limit after them.
bool runDiscFrame();
void runDiscScene();

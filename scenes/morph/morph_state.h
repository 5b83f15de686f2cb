// The morph scene's animation words, shared between its frame loop and the three timer hook
// bodies that run inside the timer interrupt. Each is a 16-bit word written whole.
#pragma once

#include <cstdint>

#include "runtime/cues.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/morph/morph_clouds.h"

// The values the program starts with.
constexpr uint16_t kStartAngleX = 12288, kStartAngleY = 8192, kStartAngleZ = 4096;
constexpr uint16_t kCruiseSpeedX = 18, kCruiseSpeedY = 20, kCruiseSpeedZ = 17;
constexpr int16_t kStartDistance = 8000;
constexpr int16_t kZoomStart = 4096;

struct MorphVariables {
  CloudCamera camera{kStartAngleX, kStartAngleY, kStartAngleZ, kStartDistance};  // angles, D
  uint16_t speedX = kCruiseSpeedX, speedY = kCruiseSpeedY, speedZ = kCruiseSpeedZ;
  int16_t zoomPosition = kZoomStart;  // in SineTable entries
  int16_t morphCounter = 0;  // t, counted down from N to -1 by morphHook
  int16_t morphLength = 0;   // N
  WavePhases wave{0, 0};  // waveRowPhase, wavePointPhase: main flow only
};

extern MorphVariables morphVariables;

// Puts every word back to its start value (a second run on one machine, tests).
void resetMorphVariables();

void setSpeeds(uint16_t x, uint16_t y, uint16_t z);

// The three timer hooks of the scene, in the slots' order: the camera's turn, the morph's
// countdown and the zoom. Their bodies run inside the timer interrupt with interrupts disabled.
extern TimerHook angleHook;  // period 12
extern TimerHook morphHook;  // period 10
extern TimerHook zoomHook;   // period 24
void angleHookBody();
void morphHookBody();
void zoomHookBody();

// Puts the three hooks into the runtime's slots (the scene does so as it begins).
void installMorphHooks();
// The hooks switched off, their countdowns at 0.
void resetMorphHooks();

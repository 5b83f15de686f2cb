// The morph scene's three timer hook bodies. They run inside the timer interrupt with
// interrupts disabled, so each is a handful of word loads, additions and stores.
#include "runtime/cues.h"
#include "scenes/morph/morph_state.h"
#include "video/sine_table.h"

namespace {

constexpr uint16_t kAnglesPerTurn = 16384;
constexpr int16_t kFastZoomFrom = 3072;  // above it the zoom moves 5 entries a call
constexpr int16_t kFastZoomStep = 5;
constexpr int16_t kSlowZoomStep = 1;
constexpr int16_t kZoomEnd = 2944;
constexpr int16_t kNearestDistance = 2072;
constexpr int kSineMask = 4095;

// angle + speed, kept inside one turn whatever the speed.
void advanceAngle(uint16_t& angle, uint16_t speed) {
  uint32_t sum = uint32_t(angle) + speed;
  angle = uint16_t(sum % kAnglesPerTurn);
}

}  // namespace

MorphVariables morphVariables;

TimerHook angleHook{0, 0, 12, &angleHookBody};
TimerHook morphHook{0, 0, 10, &morphHookBody};
TimerHook zoomHook{0, 0, 24, &zoomHookBody};

void installMorphHooks() { installTimerHooks({&angleHook, &morphHook, &zoomHook}); }

void resetMorphHooks() {
  for (TimerHook* hook : {&angleHook, &morphHook, &zoomHook}) {
    hook->enable = 0;
    hook->countdown = 0;
  }
}

void resetMorphVariables() {
  MorphVariables& v = morphVariables;
  v.camera.angleX = kStartAngleX;
  v.camera.angleY = kStartAngleY;
  v.camera.angleZ = kStartAngleZ;
  v.camera.viewerDistance = kStartDistance;
  setSpeeds(kCruiseSpeedX, kCruiseSpeedY, kCruiseSpeedZ);
  v.zoomPosition = kZoomStart;
  v.morphCounter = 0;
  v.morphLength = 0;
  v.wave = {0, 0};
}

void setSpeeds(uint16_t x, uint16_t y, uint16_t z) {
  morphVariables.speedX = x;
  morphVariables.speedY = y;
  morphVariables.speedZ = z;
}

void angleHookBody() {
  MorphVariables& v = morphVariables;
  advanceAngle(v.camera.angleX, v.speedX);
  advanceAngle(v.camera.angleY, v.speedY);
  advanceAngle(v.camera.angleZ, v.speedZ);
}

void morphHookBody() {
  int16_t t = int16_t(morphVariables.morphCounter - 1);
  morphVariables.morphCounter = t;
  if (t < 0) toggleHook(morphHook);
}

// The viewer flies in along a cosine from far away to close by, then backs off a little.
void zoomHookBody() {
  MorphVariables& v = morphVariables;
  int16_t position = v.zoomPosition;
  position = int16_t(position - (position >= kFastZoomFrom ? kFastZoomStep : kSlowZoomStep));
  v.zoomPosition = position;
  if (position >= kZoomEnd) {
    int cosine = sineTable()[position & kSineMask].cos;
    v.camera.viewerDistance = int16_t((cosine < 0 ? -cosine : cosine) / 2 + kNearestDistance);
  } else {
    toggleHook(zoomHook);
    setSpeeds(kCruiseSpeedX, kCruiseSpeedY, kCruiseSpeedZ);
  }
}

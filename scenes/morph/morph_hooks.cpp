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

void relaxed(std::atomic<uint16_t>& word, uint16_t value) { word.store(value, std::memory_order_relaxed); }

// angle + speed, kept inside one turn whatever the speed.
void advanceAngle(std::atomic<uint16_t>& angle, const std::atomic<uint16_t>& speed) {
  uint32_t sum = uint32_t(angle.load(std::memory_order_relaxed)) + speed.load(std::memory_order_relaxed);
  relaxed(angle, uint16_t(sum % kAnglesPerTurn));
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
  relaxed(v.camera.angleX, kStartAngleX);
  relaxed(v.camera.angleY, kStartAngleY);
  relaxed(v.camera.angleZ, kStartAngleZ);
  v.camera.viewerDistance.store(kStartDistance, std::memory_order_relaxed);
  setSpeeds(kCruiseSpeedX, kCruiseSpeedY, kCruiseSpeedZ);
  v.zoomPosition.store(kZoomStart, std::memory_order_relaxed);
  v.morphCounter.store(0, std::memory_order_relaxed);
  v.morphLength.store(0, std::memory_order_relaxed);
  v.wave = {0, 0};
}

void setSpeeds(uint16_t x, uint16_t y, uint16_t z) {
  relaxed(morphVariables.speedX, x);
  relaxed(morphVariables.speedY, y);
  relaxed(morphVariables.speedZ, z);
}

void angleHookBody() {
  MorphVariables& v = morphVariables;
  advanceAngle(v.camera.angleX, v.speedX);
  advanceAngle(v.camera.angleY, v.speedY);
  advanceAngle(v.camera.angleZ, v.speedZ);
}

void morphHookBody() {
  int16_t t = int16_t(morphVariables.morphCounter.load(std::memory_order_relaxed) - 1);
  morphVariables.morphCounter.store(t, std::memory_order_relaxed);
  if (t < 0) toggleHook(morphHook);
}

// The viewer flies in along a cosine from far away to close by, then backs off a little.
void zoomHookBody() {
  MorphVariables& v = morphVariables;
  int16_t position = v.zoomPosition.load(std::memory_order_relaxed);
  position = int16_t(position - (position >= kFastZoomFrom ? kFastZoomStep : kSlowZoomStep));
  v.zoomPosition.store(position, std::memory_order_relaxed);
  if (position >= kZoomEnd) {
    int cosine = sineTable()[position & kSineMask].cos;
    v.camera.viewerDistance.store(int16_t((cosine < 0 ? -cosine : cosine) / 2 + kNearestDistance), std::memory_order_relaxed);
  } else {
    toggleHook(zoomHook);
    setSpeeds(kCruiseSpeedX, kCruiseSpeedY, kCruiseSpeedZ);
  }
}

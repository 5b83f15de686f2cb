// The two links between the music and the scenes: the cue value that pattern command 8xx
// writes, and three timer hook slots that run short routines of the morph scene inside the
// timer interrupt at fixed intervals.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Written only by the replay (command 8xx) in the timer interrupt; read by the scenes.
extern std::atomic<uint8_t> cueValue;

uint8_t currentCue();
// Idles (HLT) until the cue value equals `cue`. If it never does, it never returns.
void waitForCue(uint8_t cue);
// The replay's 8xx handling: stores the cue and logs a change.
void setCueValue(uint8_t cue);

struct TimerHook {
  std::atomic<uint8_t> enable{0};   // on when exactly 1; toggled by XOR with 1
  std::atomic<int16_t> countdown{0};  // in timer interrupts
  const int16_t period;
  void (*const body)();
};

// The hook bodies of the morph scene.
void angleHookBody();
void morphHookBody();
void zoomHookBody();

extern TimerHook angleHook;  // period 12
extern TimerHook morphHook;  // period 10
extern TimerHook zoomHook;   // period 24

// Switches a slot on or off: enable ^= 1, nothing else.
void toggleHook(TimerHook& hook);
bool hookEnabled(const TimerHook& hook);

// The slots in the order the interrupt serves them.
using TimerHookTable = std::array<TimerHook*, 3>;
extern const TimerHookTable timerHooks;  // angleHook, morphHook, zoomHook

// Serves each slot of the table in order (see serveTimerHooks).
void serveHookTable(const TimerHookTable& table);

// Runs at the very start of every timer interrupt, before the end of interrupt: each slot in
// the order angle, morph, zoom whose enable byte is 1 counts down and, at 0 or below, calls
// its body and is reloaded with its period.
void serveTimerHooks();

// The two links between the music and the scenes: the cue value that pattern command 8xx
// writes, and three timer hook slots whose routines run inside the timer interrupt at fixed
// intervals. Which routines fill the slots is up to the scene that installs them.
//
// Plain bytes and words, no atomics: the timer interrupt runs inside the main flow's waits on
// the machine's own thread, and no other thread reads them.
#pragma once

#include <array>
#include <cstdint>

// Written only by the replay (command 8xx) in the timer interrupt; read by the scenes.
extern uint8_t cueValue;

uint8_t currentCue();
// Idles (HLT) until the cue value equals `cue`. If it never does, it never returns.
void waitForCue(uint8_t cue);
// The replay's 8xx handling: stores the cue and logs a change (a repeat of the value stored
// is not logged).
void setCueValue(uint8_t cue);

struct TimerHook {
  uint8_t enable = 0;     // on when exactly 1; toggled by XOR with 1
  int16_t countdown = 0;  // in timer interrupts
  int16_t period = 0;
  void (*body)() = nullptr;
};

// Switches a hook on or off: enable ^= 1, nothing else.
void toggleHook(TimerHook& hook);
bool hookEnabled(const TimerHook& hook);

// The three slots in the order the interrupt serves them; an empty slot (null) is skipped.
using TimerHookTable = std::array<TimerHook*, 3>;
extern TimerHookTable timerHooks;

// Fills the three slots.
void installTimerHooks(const TimerHookTable& hooks);

// Serves each slot of the table in order (see serveTimerHooks).
void serveHookTable(const TimerHookTable& table);

// Runs at the very start of every timer interrupt, before the end of interrupt: each slot in
// order whose enable byte is 1 counts down and, at 0 or below, calls its body and is reloaded
// with its period.
void serveTimerHooks();

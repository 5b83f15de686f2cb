/*
 * Hands cue values to waiting scene code and runs the timer hooks by counting each one down.
 */
#include "runtime/cues.h"

#include <string>

#include "platform/pc/pc.h"

uint8_t cueValue = 0;
TimerHookTable timerHooks = {};

uint8_t currentCue() { return cueValue; }

void waitForCue(uint8_t cue) {
  if (currentCue() == cue) return;
  pc::noteWaitingFor(("cue " + std::to_string(cue)).c_str());
  while (currentCue() != cue) pc::hlt();
  pc::noteWaitingFor(nullptr);
}

void setCueValue(uint8_t cue) {
  if (cueValue == cue) return;
  cueValue = cue;
  pc::reportCue(cue);
}

void toggleHook(TimerHook& hook) { hook.enable = uint8_t(hook.enable ^ 1); }

// Any value but 1 is off, so toggling 2 gives 3, still off.
bool hookEnabled(const TimerHook& hook) { return hook.enable == 1; }

void installTimerHooks(const TimerHookTable& hooks) { timerHooks = hooks; }

namespace {

void serve(TimerHook& hook) {
  if (hook.enable != 1) return;
  hook.countdown = int16_t(hook.countdown - 1);
  if (hook.countdown > 0) return;
  hook.body();
  // Reloaded after the body, so a period the body changes counts at once, but a countdown it sets
  // is lost. Period 3 means every third interrupt.
  hook.countdown = hook.period;
}

}  // namespace

void serveHookTable(const TimerHookTable& table) {
  for (TimerHook* hook : table) {
    if (hook) serve(*hook);
  }
}

void serveTimerHooks() { serveHookTable(timerHooks); }

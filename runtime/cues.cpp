#include "shell/cues.h"

#include <string>

#include "platform/pc/pc.h"

std::atomic<uint8_t> cueValue{0};

TimerHook angleHook{{0}, {0}, 12, &angleHookBody};
TimerHook morphHook{{0}, {0}, 10, &morphHookBody};
TimerHook zoomHook{{0}, {0}, 24, &zoomHookBody};

uint8_t currentCue() { return cueValue.load(std::memory_order_relaxed); }

void waitForCue(uint8_t cue) {
  if (currentCue() == cue) return;
  pc::noteWaitingFor(("cue " + std::to_string(cue)).c_str());
  while (currentCue() != cue) pc::hlt();
  pc::noteWaitingFor(nullptr);
}

void setCueValue(uint8_t cue) {
  if (cueValue.load(std::memory_order_relaxed) != cue) {
    cueValue.store(cue, std::memory_order_relaxed);
    pc::trace(("cue " + std::to_string(cue)).c_str());
  }
}

void toggleHook(TimerHook& hook) {
  hook.enable.store(uint8_t(hook.enable.load(std::memory_order_relaxed) ^ 1), std::memory_order_relaxed);
}

bool hookEnabled(const TimerHook& hook) { return hook.enable.load(std::memory_order_relaxed) == 1; }

namespace {

void serve(TimerHook& hook) {
  if (hook.enable.load(std::memory_order_relaxed) != 1) return;
  int16_t left = int16_t(hook.countdown.load(std::memory_order_relaxed) - 1);
  hook.countdown.store(left, std::memory_order_relaxed);
  if (left > 0) return;
  hook.body();
  hook.countdown.store(hook.period, std::memory_order_relaxed);
}

}  // namespace

const TimerHookTable timerHooks = {&angleHook, &morphHook, &zoomHook};

void serveHookTable(const TimerHookTable& table) {
  for (TimerHook* hook : table) serve(*hook);
}

void serveTimerHooks() { serveHookTable(timerHooks); }

// A stand-in for the music when a scene runs alone in a test: a 1000.15 Hz timer interrupt
// that serves the timer hooks like the replay does and writes cue n at emulated time t.
#pragma once

#include <utility>
#include <vector>

#include "platform/pc/emu_time.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/cues.h"

namespace testing_support {

struct ScriptedCue {
  double seconds;  // emulated time since start()
  uint8_t cue;
};

class ScriptedCueSource {
 public:
  // Installs the interrupt handler on the current machine and programs the timer for it.
  explicit ScriptedCueSource(std::vector<ScriptedCue> script) : script_(std::move(script)) {
    instance_ = this;
    start_ = platform::currentMachine().now();
    cueValue = 0;
    previous_ = pc::getInterruptVector(8);
    pc::setInterruptVector(8, &handler);
    pc::out8(0x43, 0x36);
    pc::out8(0x40, 0xA9);  // divisor 1193
    pc::out8(0x40, 0x04);
  }
  ~ScriptedCueSource() {
    pc::out8(0x43, 0x36);
    pc::out8(0x40, 0);
    pc::out8(0x40, 0);
    pc::setInterruptVector(8, previous_);
    instance_ = nullptr;
  }
  ScriptedCueSource(const ScriptedCueSource&) = delete;
  ScriptedCueSource& operator=(const ScriptedCueSource&) = delete;

  int64_t interrupts() const { return interrupts_; }

 private:
  static void handler() {
    ScriptedCueSource& s = *instance_;
    serveTimerHooks();
    pc::out8(0x20, 0x20);
    ++s.interrupts_;
    double elapsed = double(platform::currentMachine().now() - s.start_) / double(platform::kUnitsPerSecond);
    while (s.next_ < s.script_.size() && s.script_[s.next_].seconds <= elapsed) setCueValue(s.script_[s.next_++].cue);
  }

  static inline ScriptedCueSource* instance_ = nullptr;
  std::vector<ScriptedCue> script_;
  std::size_t next_ = 0;
  platform::EmuTime start_ = 0;
  int64_t interrupts_ = 0;
  pc::InterruptHandler previous_ = nullptr;
};

}  // namespace testing_support

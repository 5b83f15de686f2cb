// The deadlines of the timer interrupt: one every PIT period from the instant the count was
// loaded, in exact emulated time, so there is no drift. A thread that wakes late runs the
// missed calls back to back, but at most kMaxCatchUp of them; older ones are dropped. Both
// are counted.
#pragma once

#include <cstdint>

#include "platform/pc/emu_time.h"

namespace platform {

class TimerSchedule {
 public:
  // A late wake-up runs at most this many calls back to back (20 ms of music at 1000 Hz).
  static constexpr int64_t kMaxCatchUp = 20;

  explicit TimerSchedule(EmuTime period) : period_(period), next_(period) {}

  // A new count loaded at `at`: the next call comes one full period later.
  void reload(EmuTime at, EmuTime period);
  EmuTime next() const { return next_; }
  EmuTime period() const { return period_; }

  // The thread woke at `now`: the number of calls to run now (0 if the next deadline has not
  // come). Drops the overdue calls beyond kMaxCatchUp.
  int64_t dueAt(EmuTime now);
  // The deadline of the call to run; the schedule moves on by one period.
  EmuTime take();

  int64_t lateWakeups() const { return lateWakeups_; }    // wake-ups that found more than one call due
  int64_t catchUpCalls() const { return catchUpCalls_; }  // calls run back to back after one
  int64_t droppedCalls() const { return droppedCalls_; }

 private:
  EmuTime period_;
  EmuTime next_;
  int64_t lateWakeups_ = 0;
  int64_t catchUpCalls_ = 0;
  int64_t droppedCalls_ = 0;
};

}  // namespace platform

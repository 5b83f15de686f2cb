/*
 * Counts the calls due at a wake-up; dueAt leaves next_ at the first of them, and one take per
 * call moves it on.
 */
#include "app/timer_schedule.h"

namespace platform {

void TimerSchedule::reload(EmuTime at, EmuTime period) {
  period_ = period;
  next_ = at + period;
}

int64_t TimerSchedule::dueAt(EmuTime now) {
  if (now < next_) return 0;
  // With next_ 100 and period_ 10, 125 gives 3.
  int64_t due = (now - next_) / period_ + 1;
  if (due > kMaxCatchUp) {
    int64_t dropped = due - kMaxCatchUp;
    droppedCalls_ += dropped;
    next_ += dropped * period_;
    due = kMaxCatchUp;
  }
  if (due > 1) {
    ++lateWakeups_;
    catchUpCalls_ += due - 1;
  }
  return due;
}

EmuTime TimerSchedule::take() {
  EmuTime at = next_;
  next_ += period_;
  return at;
}

}  // namespace platform

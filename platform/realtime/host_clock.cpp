/*
 * Reads the monotonic clock as one count of nanoseconds, and cuts the calling thread's timer slack
 * to 1 ns.
 */
#include "platform/realtime/host_clock.h"

#include <sys/prctl.h>
#include <time.h>

namespace platform {

int64_t monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void tightenTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

}  // namespace platform

#include "platform/host/window/host_clock.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

namespace platform {

int64_t monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void tightenTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

namespace {
constexpr int kRealTimePriority = 10;  // of 1..99; audio servers run their threads at 70 and more
}  // namespace

bool raiseToRealTimePriority() {
  sched_param param{};
  param.sched_priority = kRealTimePriority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace platform

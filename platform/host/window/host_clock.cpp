/*
 * Reads CLOCK_MONOTONIC as one 64-bit count of nanoseconds, and names the calling thread through
 * pthreads.
 */
#include "platform/host/window/host_clock.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace platform {

int64_t monotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void nameThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace platform

// What waking up costs on this machine, as a yardstick for the window show's CPU share: a
// thread that does nothing but sleep to absolute deadlines at the timer interrupts' rate
// (1000.15 Hz), and the processor time that takes. On a virtual machine each wake-up may cost
// tens of microseconds, which the show's interrupt thread pays as well.
//
//   bench_wakeup_floor [SECONDS]
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/window/host_clock.h"

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  if (seconds <= 0) seconds = 10;
  constexpr double kRateHz = 1193182.0 / 1193;
  const int64_t periodNs = int64_t(1e9 / kRateHz);
  platform::tightenTimerSlack();
  const int64_t start = platform::monotonicNanoseconds();
  const int64_t calls = int64_t(seconds * kRateHz);
  for (int64_t i = 1; i <= calls; ++i) {
    int64_t at = start + i * periodNs;
    timespec t{time_t(at / 1000000000), long(at % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("wake-ups: %lld at %.2f Hz in %.1f s cost %.3f s of CPU: %.1f %% of one core, %.1f us each\n",
              static_cast<long long>(calls), kRateHz, seconds, cpu, 100 * cpu / seconds, 1e6 * cpu / double(calls));
  return 0;
}

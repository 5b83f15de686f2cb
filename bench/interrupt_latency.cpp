// How punctually the real-time machine's interrupt thread calls the timer handler: runs it at
// 1000.15 Hz (divisor 1193) for a while and reports the lateness of the calls against their
// deadlines and the processor time the run used.
//
//   bench_interrupt_latency [SECONDS] [--busy]
//
// --busy: the main flow polls the retrace bit meanwhile, as a scene's frame loop does; by
// default it idles in HLT, as waitForCue does.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/pc.h"
#include "platform/host/window/host_clock.h"
#include "app/realtime_machine.h"

namespace {

constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitData = 0x40;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kMillisecondDivisor = 1193;

void handler() { pc::out8(kPicCommand, 0x20); }

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  bool busy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy") == 0) busy = true;
    else seconds = std::atof(argv[i]);
  }

  platform::RealTimeMachine machine({});
  platform::MachineScope scope(machine);
  pc::setInterruptVector(8, &handler);
  machine.start();
  pc::cli();
  pc::out8(kPitControl, 0x36);
  pc::out8(kPitData, uint8_t(kMillisecondDivisor & 0xFF));
  pc::out8(kPitData, uint8_t(kMillisecondDivisor >> 8));
  pc::sti();

  double cpuBefore = cpuSeconds();
  int64_t startNs = platform::monotonicNanoseconds();
  int64_t endNs = startNs + int64_t(seconds * 1e9);
  while (platform::monotonicNanoseconds() < endNs) {
    if (busy) pc::in8(0x3DA);
    else pc::hlt();
  }
  machine.stopInterrupts();
  double cpu = cpuSeconds() - cpuBefore;
  double wall = double(platform::monotonicNanoseconds() - startNs) / 1e9;

  const platform::LatenessHistogram& h = machine.lateness();
  std::printf("interrupt thread at %.2f Hz for %.1f s, main flow %s\n", 1193182.0 / kMillisecondDivisor, wall,
              busy ? "polling the retrace" : "in HLT");
  std::printf("  priority          %s\n", machine.realTimePriority() ? "real-time (SCHED_FIFO)" : "ordinary (real-time not granted)");
  std::printf("  handler calls     %lld (expected %.0f)\n", static_cast<long long>(h.count()), wall * 1193182.0 / kMillisecondDivisor);
  std::printf("  lateness p50      %lld us\n", static_cast<long long>(h.percentileMicroseconds(0.50)));
  std::printf("  lateness p99      %lld us\n", static_cast<long long>(h.percentileMicroseconds(0.99)));
  std::printf("  lateness p99.9    %lld us\n", static_cast<long long>(h.percentileMicroseconds(0.999)));
  std::printf("  lateness max      %lld us\n", static_cast<long long>(h.maxMicroseconds()));
  std::printf("  late wake-ups     %lld (catch-up calls %lld, dropped %lld)\n", static_cast<long long>(machine.lateWakeups()),
              static_cast<long long>(machine.catchUpCalls()), static_cast<long long>(machine.droppedCalls()));
  std::printf("  processor time    %.3f s (%.2f %% of one core)\n", cpu, 100.0 * cpu / wall);
  return 0;
}

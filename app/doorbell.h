// A wake-up that one thread rings and others wait for, with an absolute deadline on the
// monotonic clock. It is a futex: a sleeper is woken by the deadline (a high-resolution timer,
// like clock_nanosleep with TIMER_ABSTIME) or by ring(), whichever comes first. Ringing costs
// no system call while nobody waits.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class Doorbell {
 public:
  // The ring count; pass it to waitUntil to sleep only if nothing rang since.
  uint32_t count() const { return count_.load(std::memory_order_acquire); }
  void ring();
  // Sleeps until the monotonic clock reaches `deadlineNs` or the count differs from `seen`.
  // May return early (spuriously); callers re-check their condition.
  void waitUntil(uint32_t seen, int64_t deadlineNs);

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<int32_t> sleepers_{0};
};

}  // namespace platform

/*
 * Puts threads to sleep on a futex whose word is the ring count, and wakes them. Ringer and waiter
 * each write their own counter before reading the other's, so a ring is not lost between a
 * waiter's check and its sleep.
 */
#include "app/doorbell.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

#include "platform/host/window/host_clock.h"

namespace platform {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic itself");

namespace {

uint32_t* futexWord(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

}  // namespace

void Doorbell::ring() {
  count_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    syscall(SYS_futex, futexWord(count_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  }
}

void Doorbell::waitUntil(uint32_t seen, int64_t deadlineNs) {
  // Either ring() sees this sleeper, or the load below sees the new count. A ring after the load
  // changes the word, and the kernel then refuses to sleep.
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  if (count_.load(std::memory_order_seq_cst) == seen && monotonicNanoseconds() < deadlineNs) {
    timespec at;
    at.tv_sec = time_t(deadlineNs / 1000000000);
    at.tv_nsec = long(deadlineNs % 1000000000);
    // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC deadline.
    syscall(SYS_futex, futexWord(count_), FUTEX_WAIT_BITSET_PRIVATE, seen, &at, nullptr, FUTEX_BITSET_MATCH_ANY);
  }
  sleepers_.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace platform

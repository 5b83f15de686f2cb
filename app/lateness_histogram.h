// How late the timer handler calls began against their deadlines, in whole microseconds.
// Written by the interrupt thread only; read when it has stopped (or approximately while it
// runs: every counter is a relaxed atomic).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace platform {

class LatenessHistogram {
 public:
  static constexpr int kBuckets = 20000;  // 0 .. 19 999 us; later calls land in the last bucket

  void add(int64_t latenessNs);
  int64_t count() const { return count_.load(std::memory_order_relaxed); }
  int64_t maxMicroseconds() const { return maxUs_.load(std::memory_order_relaxed); }
  // The smallest lateness (us) that at least `fraction` of the calls did not exceed.
  int64_t percentileMicroseconds(double fraction) const;

 private:
  std::array<std::atomic<uint32_t>, kBuckets> buckets_{};
  std::atomic<int64_t> count_{0};
  std::atomic<int64_t> maxUs_{0};
};

}  // namespace platform

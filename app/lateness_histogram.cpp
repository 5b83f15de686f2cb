/*
 * Counts latenesses in one-microsecond buckets and reads percentiles back from them.
 */
#include "app/lateness_histogram.h"

#include <algorithm>
#include <cmath>

namespace platform {

void LatenessHistogram::add(int64_t latenessNs) {
  int64_t us = std::max<int64_t>(0, latenessNs / 1000);
  int bucket = int(std::min<int64_t>(us, kBuckets - 1));
  // A load and a store are enough in place of an atomic add, as only one thread writes.
  buckets_[bucket].store(buckets_[bucket].load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (us > maxUs_.load(std::memory_order_relaxed)) maxUs_.store(us, std::memory_order_relaxed);
}

int64_t LatenessHistogram::percentileMicroseconds(double fraction) const {
  int64_t total = count();
  if (total == 0) return 0;
  // For 0.95 of 10 calls, ceil(9.5) = 10 must be covered. The last bucket has no upper end, so the
  // maximum answers for it.
  int64_t needed = std::max<int64_t>(1, int64_t(std::ceil(fraction * double(total))));
  int64_t seen = 0;
  for (int b = 0; b < kBuckets; ++b) {
    seen += buckets_[b].load(std::memory_order_relaxed);
    if (seen >= needed) return b == kBuckets - 1 ? maxMicroseconds() : b;
  }
  return maxMicroseconds();
}

}  // namespace platform

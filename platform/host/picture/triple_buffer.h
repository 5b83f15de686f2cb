// Hands values from one writer thread to one reader thread without locks and without either
// waiting: the writer fills its back slot and publishes it; the reader takes the newest
// published slot whenever it looks. Values published in between are skipped, never torn.
#pragma once

#include <array>
#include <atomic>

namespace platform {

template <class T>
class TripleBuffer {
 public:
  // The writer's slot: fill it, then publish().
  T& back() { return slots_[back_]; }
  void publish() { back_ = middle_.exchange(unsigned(back_) | kFresh, std::memory_order_acq_rel) & kIndex; }

  // The reader: takes the newest published value if there is one it has not seen; true then.
  bool update() {
    if (!(middle_.load(std::memory_order_acquire) & kFresh)) return false;
    front_ = middle_.exchange(unsigned(front_), std::memory_order_acq_rel) & kIndex;
    return true;
  }
  // The reader's value: the newest as of the last update().
  const T& front() const { return slots_[front_]; }

 private:
  static constexpr unsigned kIndex = 3;
  static constexpr unsigned kFresh = 4;

  std::array<T, 3> slots_{};
  unsigned back_ = 0;                 // writer only
  unsigned front_ = 1;                // reader only
  std::atomic<unsigned> middle_{2};   // the slot between them, with the fresh bit
};

}  // namespace platform

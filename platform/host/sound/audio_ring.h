// A single-producer, single-consumer ring of interleaved stereo frames without locks: the
// interrupt thread writes what the card renders, the audio callback reads it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace platform {

class AudioRing {
 public:
  // `capacityFrames` is rounded up to a power of two.
  explicit AudioRing(std::size_t capacityFrames) {
    std::size_t c = 1;
    while (c < capacityFrames) c <<= 1;
    capacity_ = c;
    data_.assign(2 * c, 0.0f);
  }
  std::size_t capacity() const { return capacity_; }
  std::size_t fill() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire); }

  // Producer: stores as many of `frames` as fit; returns how many.
  std::size_t write(const float* stereo, std::size_t frames) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    std::size_t tail = tail_.load(std::memory_order_acquire);
    std::size_t n = std::min(frames, capacity_ - (head - tail));
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = 2 * ((head + i) & (capacity_ - 1));
      data_[at] = stereo[2 * i];
      data_[at + 1] = stereo[2 * i + 1];
    }
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to `frames` frames; returns how many.
  std::size_t read(float* stereo, std::size_t frames) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t n = std::min(frames, head - tail);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = 2 * ((tail + i) & (capacity_ - 1));
      stereo[2 * i] = data_[at];
      stereo[2 * i + 1] = data_[at + 1];
    }
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Frames written so far (producer), and read so far (consumer).
  std::size_t written() const { return head_.load(std::memory_order_acquire); }
  std::size_t taken() const { return tail_.load(std::memory_order_acquire); }
  // Consumer: drops every frame before the `position`-th written; returns how many.
  std::size_t dropUpTo(std::size_t position) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t to = std::min(position, head);
    if (to <= tail) return 0;
    tail_.store(to, std::memory_order_release);
    return to - tail;
  }

  // Consumer: drops leading frames of exact silence, at most `limit`; returns how many.
  std::size_t skipSilence(std::size_t limit) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t n = 0;
    while (n < limit && tail + n < head) {
      std::size_t at = 2 * ((tail + n) & (capacity_ - 1));
      if (data_[at] != 0.0f || data_[at + 1] != 0.0f) break;
      ++n;
    }
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

 private:
  std::size_t capacity_;
  std::vector<float> data_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

}  // namespace platform

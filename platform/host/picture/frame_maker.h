// The recorder's frames made beside the machine: each picture sharp-scaled to the recording's
// size and converted to 4:2:0 YCbCr in bands of rows on several threads, each band scaled a few
// rows at a time into memory that stays in the cache and converted from there, and the frames
// handed on in order by a thread of their own, so that the machine goes on with the next
// refresh meanwhile. The bytes are those of SharpScaler::scale followed by rgbToYuv420.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/host/picture/sharp_scaler.h"

namespace platform {

// One frame at a time, `bands` threads at once (the caller's among them).
class YuvBands {
 public:
  YuvBands(int outWidth, int outHeight, unsigned bands);
  ~YuvBands();
  YuvBands(const YuvBands&) = delete;
  YuvBands& operator=(const YuvBands&) = delete;
  // `source` scaled and converted into `out` (width × height × 3 / 2 bytes: Y, Cb, Cr); a
  // picture without pixels gives a black frame. Returns when every band is done.
  void make(const RgbFrame& source, std::vector<uint8_t>& out);

 private:
  struct Band {
    Band(int outWidth, int outHeight) : scaler(outWidth, outHeight) {}
    SharpScaler scaler;
    std::vector<uint32_t> rows;  // a few scaled rows, converted before the next are scaled
    int first = 0, end = 0;      // output rows, both even
  };
  void makeBand(Band& band);
  void help(std::size_t band);

  int outW_, outH_;
  std::vector<std::unique_ptr<Band>> bands_;
  std::mutex mutex_;
  std::condition_variable started_, finished_;
  const RgbFrame* source_ = nullptr;  // the frame under way, for the helpers
  uint8_t* out_ = nullptr;
  uint64_t frame_ = 0;          // counts the frames begun
  std::size_t helping_ = 0;     // helpers not done with the frame under way
  bool stopping_ = false;
  std::vector<std::thread> helpers_;  // last: they start once everything above is set up
};

// Frames made in order on a thread of their own and passed to `deliver` there (which may keep
// the buffer it is given and hand back another); the pictures wait in a short queue, so that a
// maker that falls behind holds the machine back instead of piling up frames.
class FrameMaker {
 public:
  using Deliver = std::function<bool(std::vector<uint8_t>& frame)>;
  FrameMaker(int outWidth, int outHeight, unsigned bands, Deliver deliver);
  ~FrameMaker();
  FrameMaker(const FrameMaker&) = delete;
  FrameMaker& operator=(const FrameMaker&) = delete;
  // Queues a copy of `picture` (waits while the queue is full); false once a delivery has failed,
  // and then nothing more is made.
  bool submit(const RgbFrame& picture);
  // Makes and delivers what is queued, then stops the thread; true when every delivery succeeded.
  bool finish();
  bool ok() const { return !failed_.load(); }

  static constexpr std::size_t kQueued = 2;

 private:
  void makeQueued();

  YuvBands bands_;
  Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<RgbFrame> queued_;
  std::vector<RgbFrame> spare_;  // pictures made, their memory kept for the next copies
  bool closing_ = false;
  std::atomic<bool> failed_{false};
  std::thread maker_;  // last
};

// How many bands the recorder makes its frames in: a quarter of the cores, from one to four,
// leaving the rest to the encoder.
unsigned recordingBands();

}  // namespace platform

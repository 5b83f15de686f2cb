/*
 * Two thread arrangements are nested here. A submitted picture is copied into a short queue, and
 * one maker thread takes the copies out in order, has the bands fill a single frame buffer and
 * passes that to the delivery callback. Within a frame, the maker thread works band 0 itself while
 * the helpers do the others, writing to separate rows of the same output. A failed delivery
 * empties the queue and makes later submissions return false.
 */
#include "platform/host/picture/frame_maker.h"

#include <algorithm>

#include "platform/host/picture/yuv_frame.h"

namespace platform {

namespace {

// Rows scaled before they are converted: 16 rows of 1440 pixels are 92 KiB, which stay in the
// cache between the two passes.
constexpr int kRowsAtOnce = 16;
constexpr unsigned kMostBands = 4;
constexpr unsigned kCoresPerBand = 4;

}  // namespace

YuvBands::YuvBands(int outWidth, int outHeight, unsigned bands) : outW_(outWidth), outH_(outHeight) {
  const int pairs = outHeight / 2;
  const int count = std::clamp(int(bands), 1, std::max(pairs, 1));
  for (int k = 0; k < count; ++k) {
    auto band = std::make_unique<Band>(outWidth, outHeight);
    // Split in pairs of rows, because 4:2:0 shares one chroma row between two picture rows: an odd
    // boundary would have two threads working on the same chroma. Ten rows in four bands give 0-2,
    // 2-4, 4-6 and 6-10.
    band->first = 2 * (pairs * k / count);
    band->end = 2 * (pairs * (k + 1) / count);
    band->rows.resize(std::size_t(outWidth) * kRowsAtOnce);
    bands_.push_back(std::move(band));
  }
  for (std::size_t k = 1; k < bands_.size(); ++k) helpers_.emplace_back([this, k] { help(k); });
}

YuvBands::~YuvBands() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void YuvBands::make(const RgbFrame& source, std::vector<uint8_t>& out) {
  out.resize(std::size_t(outW_) * std::size_t(outH_) * 3 / 2);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = &source;
    out_ = out.data();
    helping_ = helpers_.size();
    ++frame_;
  }
  started_.notify_all();
  makeBand(*bands_[0]);
  std::unique_lock<std::mutex> lock(mutex_);
  // The helpers read `source` and write `out` through borrowed pointers, so returning earlier
  // would let the caller change or free them in mid-frame.
  finished_.wait(lock, [this] { return helping_ == 0; });
}

void YuvBands::help(std::size_t band) {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t done = 0;
  for (;;) {
    // Comparing frame numbers means a helper that reaches this wait after the notification still
    // sees the new frame. It cannot skip one, since make() does not return until each helper has
    // counted itself off.
    started_.wait(lock, [&] { return frame_ != done || stopping_; });
    if (stopping_) return;
    done = frame_;
    lock.unlock();
    makeBand(*bands_[band]);
    lock.lock();
    if (--helping_ == 0) finished_.notify_one();
  }
}

void YuvBands::makeBand(Band& band) {
  const std::size_t width = std::size_t(outW_);
  for (int y = band.first; y < band.end; y += kRowsAtOnce) {
    const int end = std::min(y + kRowsAtOnce, band.end);
    if (!band.scaler.scaleRows(*source_, y, end, band.rows.data(), width)) {
      std::fill(band.rows.begin(), band.rows.end(), 0);  // nothing to show yet: black
    }
    rgbRowsToYuv420(band.rows.data(), outW_, outH_, y, end - y, out_);
  }
}

FrameMaker::FrameMaker(int outWidth, int outHeight, unsigned bands, Deliver deliver)
    : bands_(outWidth, outHeight, bands), deliver_(std::move(deliver)), maker_([this] { makeQueued(); }) {}

FrameMaker::~FrameMaker() { finish(); }

bool FrameMaker::submit(const RgbFrame& picture) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A failure also ends the wait, or a caller blocked on a full queue could sleep on.
  changed_.wait(lock, [this] { return queued_.size() < kQueued || failed_; });
  if (failed_) return false;
  RgbFrame copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  copy.width = picture.width;
  copy.height = picture.height;
  copy.pixels.assign(picture.pixels.begin(), picture.pixels.end());
  queued_.push_back(std::move(copy));
  changed_.notify_all();
  return true;
}

bool FrameMaker::finish() {
  if (maker_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    maker_.join();
  }
  return ok();
}

void FrameMaker::makeQueued() {
  std::vector<uint8_t> frame;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
    // Tested after the wait, so closing still lets the queued pictures be made first.
    if (queued_.empty()) return;
    RgbFrame picture = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    bool delivered = !failed_;
    if (delivered) {
      bands_.make(picture, frame);
      delivered = deliver_(frame);
    }
    lock.lock();
    if (!delivered) {
      failed_ = true;
      for (RgbFrame& p : queued_) spare_.push_back(std::move(p));
      queued_.clear();
    }
    spare_.push_back(std::move(picture));
    changed_.notify_all();
  }
}

unsigned recordingBands() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // Whole division: 6 cores give 1 band, 12 give 3, 32 are held to 4. An unknown core count,
  // reported as 0, gives 1.
  return std::clamp(cores / kCoresPerBand, 1u, kMostBands);
}

}  // namespace platform

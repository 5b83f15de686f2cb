// What the window shows, from the machine's thread to the window thread.
//
// BlendedFeed: the pictures for a display that is not at 70 Hz: every refresh the machine ends goes into a
// mix, and at each host frame the window takes the mix of the refreshes since its last frame
// (a 70 Hz flicker, like the tunnel's dots on alternate refreshes, is seen at half strength, as
// on the monitor of the time, instead of as a beat).
#pragma once

#include <mutex>

#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/host/picture/triple_buffer.h"
#include "platform/pc/machine.h"

namespace platform {

class BlendedFeed : public FrameListener {
 public:
  // Machine's thread. A refresh that shows the same picture as the one before is not
  // converted again.
  void onRefreshEnd(int64_t, const VgaPicture& picture) override {
    if (!samePicture(picture)) {
      last_ = picture;
      toRgb(picture, lastRgb_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mix_.add(lastRgb_, 1);
  }
  // Window thread: mixes the refreshes since the last call; true if the picture changed.
  bool update() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (mix_.empty()) return false;
      mix_.take(taken_);
    }
    if (taken_.width == shown_.width && taken_.height == shown_.height && taken_.pixels == shown_.pixels) return false;
    shown_.width = taken_.width;
    shown_.height = taken_.height;
    shown_.pixels.swap(taken_.pixels);
    return true;
  }
  const RgbFrame& newest() const { return shown_; }

 private:
  bool samePicture(const VgaPicture& p) const {
    return p.width == last_.width && p.height == last_.height && p.dac == last_.dac && p.pixels == last_.pixels;
  }

  VgaPicture last_;  // machine's thread
  RgbFrame lastRgb_;
  std::mutex mutex_;
  PictureMix mix_;   // machine's thread adds, window thread takes, under the mutex
  RgbFrame taken_;   // window thread
  RgbFrame shown_;
};

// The newest capture, for a display at the show's own rate: the machine's thread hands the
// adapter's picture over through a triple buffer, the window thread turns it into its colours.
class PictureFeed : public FrameListener {
 public:
  // Machine's thread. A capture equal to the previous one is not handed on: the window has
  // nothing new to draw.
  void onCapture(int64_t, const VgaPicture& picture) override {
    if (picture.width == last_.width && picture.height == last_.height && picture.dac == last_.dac &&
        picture.pixels == last_.pixels) {
      return;
    }
    last_ = picture;
    buffer_.back() = picture;
    buffer_.publish();
  }
  // Window thread: takes the newest picture; true if it is new.
  bool update() {
    if (!buffer_.update()) return false;
    toRgb(buffer_.front(), shown_);
    return true;
  }
  const RgbFrame& newest() const { return shown_; }

 private:
  TripleBuffer<VgaPicture> buffer_;
  VgaPicture last_;  // machine's thread: the picture handed on last
  RgbFrame shown_;   // window thread
};

}  // namespace platform

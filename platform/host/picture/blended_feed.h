// The pictures for a display that is not at 70 Hz: every refresh the demo thread ends goes into
// a mix, and at each host frame the window takes the mix of the refreshes since its last frame
// (a 70 Hz flicker, like the tunnel's dots on alternate refreshes, is seen at half strength, as
// on the monitor of the time, instead of as a beat).
#pragma once

#include <mutex>

#include "platform/pc/machine.h"
#include "platform/host/picture/picture_mix.h"

namespace platform {

class BlendedFeed : public FrameListener {
 public:
  // Demo thread.
  void onRefreshEnd(int64_t, const RgbFrame& picture) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mix_.add(picture, 1);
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
  std::mutex mutex_;
  PictureMix mix_;   // demo thread adds, window thread takes, under the mutex
  RgbFrame taken_;   // window thread
  RgbFrame shown_;
};

}  // namespace platform

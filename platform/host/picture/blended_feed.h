// What the window shows, from the machine's thread to the window thread.
//
// BlendedFeed: the pictures for a display that is not at 70 Hz: every refresh the machine ends goes into a
// mix, and at each host frame the window takes the mix of the refreshes since its last frame
// (a 70 Hz flicker, like the tunnel's dots on alternate refreshes, is seen at half strength, as
// on the monitor of the time, instead of as a beat).
#pragma once

#include <mutex>
#include <vector>

#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/host/picture/triple_buffer.h"
#include "platform/pc/machine.h"

namespace platform {

// The machine's thread only copies each refresh's indexed picture aside (a run of refreshes
// that show the same picture is one picture with a count); the window thread turns them into
// its colours and mixes them when it takes them, so that the machine's thread does no work per
// pixel. A window that does not come for them (a fast-forward, a stalled window thread) finds
// them already mixed by the machine's thread, a few at a time, in the order they came.
class BlendedFeed : public FrameListener {
 public:
  // How many different pictures wait for the window thread before the machine's thread mixes
  // them itself (a window at 60 Hz takes one or two at a time).
  static constexpr std::size_t kMostWaiting = 8;

  // Machine's thread.
  void onRefreshEnd(int64_t, const VgaPicture& picture) override;
  // Window thread: mixes the refreshes since the last call; true if the picture changed, or
  // if one picture alone follows another that differs from it in pixels or palette.
  bool update();
  const RgbFrame& newest() const { return shown_; }

 private:
  // Refreshes in the order they ended: the mix of the earliest, then pictures with their counts.
  struct Waiting {
    PictureMix mixed;
    std::vector<VgaPicture> pictures;  // slots kept for reuse: the first `count` are waiting
    std::vector<uint32_t> counts;
    std::size_t count = 0;
  };
  // Adds the waiting pictures to the mix of `w`, in host colours; `converted` remembers the
  // last one converted, so that a picture that comes back unchanged is not converted again.
  void mixWaiting(Waiting& w, VgaPicture& convertedFrom, RgbFrame& converted);

  std::mutex mutex_;
  Waiting waiting_;          // the machine's thread adds, the window thread takes, under the mutex
  VgaPicture overflowFrom_;  // machine's thread: the last picture it converted
  RgbFrame overflowRgb_;
  Waiting taken_;            // window thread
  VgaPicture takenFrom_;     // the picture whose colours takenRgb_ holds
  RgbFrame takenRgb_;
  VgaPicture alone_;         // the picture shown, when it was one alone
  bool shownAlone_ = false;
  RgbFrame firstRgb_, secondRgb_;  // two to mix
  RgbFrame mixedOut_;
  RgbFrame shown_;
};

// The newest capture, for a display at the show's own rate: the machine's thread hands the
// adapter's picture over through a triple buffer, the window thread turns it into its colours.
class PictureFeed : public FrameListener {
 public:
  // Machine's thread. A capture equal to the previous one is not handed on: the window has
  // nothing new to draw.
  void onCapture(int64_t, const VgaPicture& picture) override {
    if (picture == last_) return;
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

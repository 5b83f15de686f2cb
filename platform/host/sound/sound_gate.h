// Between the sound card and the live output while the machine fast-forwards to a point of the
// show: the minutes of sound made meanwhile are not for the speakers, so they are dropped, and
// the sound that follows the hand-over fades in over a few milliseconds (it starts in the middle
// of the music, and a note cut in at full level would click).
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/pc/gf1/sound_sink.h"

namespace platform {

class SoundGate : public SoundSink {
 public:
  static constexpr double kFadeInSeconds = 0.005;

  // `open()`: true once the frames are for the speakers.
  SoundGate(SoundSink& next, std::function<bool()> open) : next_(next), open_(std::move(open)) {}

  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  void renderedUpTo(EmuTime t) override;
  // The next time the gate opens, the sound fades in again (a fast-forward within the run).
  void fadeInAgain() { fadedFrames_ = 0; }

 private:
  SoundSink& next_;
  std::function<bool()> open_;
  double fadedFrames_ = 0;  // frames passed on since the gate opened, up to the fade's length
  std::vector<float> faded_;
};

}  // namespace platform

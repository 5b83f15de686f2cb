// The level at which the card's output reaches the host, and a sink that applies it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/pc/gf1/sound_sink.h"

namespace platform {

// The card's full scale sits far above what a four-channel module uses: the host raises its
// output by this much (+8 dB), which brings the show's music to about -16 dBFS RMS with its
// peaks below the soft limiter's knee, about as loud as a reference player renders modules.
constexpr float kHostGain = 2.5f;

// Passes each block of frames on, scaled by a gain.
class GainSink : public SoundSink {
 public:
  GainSink(SoundSink& next, float gain) : next_(next), gain_(gain) {}
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override {
    scaled_.resize(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) scaled_[i] = stereo[i] * gain_;
    next_.writeFrames(scaled_.data(), frames, frameRate);
  }
  void renderedUpTo(EmuTime t) override { next_.renderedUpTo(t); }

 private:
  SoundSink& next_;
  float gain_;
  std::vector<float> scaled_;
};

}  // namespace platform

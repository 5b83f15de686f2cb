// The card's sound on its way to the page's audio: gathered into blocks at the card's own rate
// (the audio context resamples them), and counted and hashed as they come, so that a page can
// tell that it made the very frames of a native run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/gf1/sound_sink.h"

namespace platform {

class WebSound : public SoundSink {
 public:
  // `play` takes each block: interleaved stereo frames at `rate`. `audible` says whether the
  // frames are to be played at all (not while the show fast-forwards); they are counted anyway.
  using Play = std::function<void(const float* stereo, std::size_t frames, double rate)>;
  WebSound(Play play, std::function<bool()> audible, std::size_t blockFrames = 512);

  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  // Hands over what is gathered, however little.
  void flush();
  // Forgets what is gathered (the sound of a run that was switched off).
  void drop() { block_.clear(); }

  uint64_t frames() const { return frames_; }
  // FNV-1a over the bytes of every frame's two floats, in order.
  uint64_t hash() const { return hash_; }

 private:
  Play play_;
  std::function<bool()> audible_;
  std::size_t blockFrames_;
  std::vector<float> block_;
  double blockRate_ = 0;
  uint64_t frames_ = 0;
  uint64_t hash_ = 1469598103934665603ULL;
};

}  // namespace platform

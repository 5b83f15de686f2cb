/*
 * Drops frames while the gate is shut and, once it opens, scales them by a rising gain until the
 * fade is over.
 */
#include "platform/host/sound/sound_gate.h"

#include <algorithm>

namespace platform {

void SoundGate::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  if (!open_()) return;
  double fadeFrames = kFadeInSeconds * frameRate;
  if (fadedFrames_ >= fadeFrames) {
    next_.writeFrames(stereo, frames, frameRate);
    return;
  }
  faded_.assign(stereo, stereo + 2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // At 44100 Hz the fade spans 220.5 frames: frame 0 is silent, frame 221 full.
    float gain = float(std::min(1.0, fadedFrames_ / fadeFrames));
    faded_[2 * i] *= gain;
    faded_[2 * i + 1] *= gain;
    fadedFrames_ += 1;
  }
  next_.writeFrames(faded_.data(), frames, frameRate);
}

void SoundGate::renderedUpTo(EmuTime t) {
  if (open_()) next_.renderedUpTo(t);
}

}  // namespace platform

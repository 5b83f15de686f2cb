// Where a sound device's output frames go: a WAV file, the window's sound ring, a test.
#pragma once

#include <cstddef>

#include "platform/pc/emu_time.h"

namespace platform {

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // `frames` interleaved stereo frames (left, right), full scale ±1.0, produced at `frameRate`.
  virtual void writeFrames(const float* stereo, std::size_t frames, double frameRate) = 0;
  // Everything up to emulated time `t` has been written (a device may render ahead of the
  // present: a paced machine renders up to the next interrupt).
  virtual void renderedUpTo(EmuTime t) {}
};

}  // namespace platform

// One of the GF1's 32 voices: a wave position and a volume ramp, each a Stepper, plus the
// frequency, ramp rate and pan registers. Each output frame a voice plays the interpolated
// sample at its position at its volume, then moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/gf1/gf1_stepper.h"

namespace platform::gf1 {

constexpr uint32_t kDramBytes = 1u << 20;            // 1 MiB of sample memory
constexpr uint32_t kAddressMask = kDramBytes - 1;    // positions wrap at 1 MiB
constexpr int kFractionBits = 9;                     // the position is 20.9 fixed point
constexpr int32_t kPositionMask = (1 << (20 + kFractionBits)) - 1;
constexpr int kVolumeBits = 12;
constexpr int kVolumeLevels = 1 << kVolumeBits;
constexpr int kPanPositions = 16;
constexpr int32_t kRampStepMask = 0x3F;  // ramp rate bits 5..0: the step

using Dram = std::array<int8_t, kDramBytes>;

// Linear gain of a 12-bit logarithmic volume: (1 + m/256) · 2^(e − 16).
float volumeGain(int volume);
// What pan position p subtracts from the volume on the left (the right uses 15 − p); -1 mutes.
int panAttenuation(int index);

struct Voice {
  Stepper wave;         // byte address << 9 | fraction; limits: loop start, end
  Stepper volume;       // 12-bit logarithmic volume; limits: ramp start, ramp end (<< 4)
  uint16_t frequency = 0;
  uint8_t rampRate = 0;
  uint8_t pan = 7;
  int rampCountdown = 1;

  // Frames between two ramp steps, from bits 7..6 of the rate: 1, 8, 64 or 512.
  int rampPeriod() const { return 1 << (3 * (rampRate >> 6)); }
  void restartRampClock() { rampCountdown = rampPeriod(); }
  bool sixteenBit() const { return wave.bits & control::kBit2; }

  // The sample at the current position, linearly interpolated with the next memory byte (or
  // word): 8-bit data comes out scaled to 16 bits.
  int32_t interpolatedSample(const Dram& dram) const;
  // Adds `frames` frames of this voice to the interleaved stereo mix (16-bit full scale) and
  // moves position and volume as the chip does after each frame.
  void render(const Dram& dram, float* mix, std::size_t frames);
  // The two position and volume moves that follow one output frame.
  void advanceOneFrame() {
    advanceWave();
    if (volume.moving() && --rampCountdown <= 0) stepRamp();
  }
  void advanceWave() {
    if (wave.moving()) {
      wave.step(frequency >> 1);  // bit 0 is ignored: the increment is in 1/512 bytes
      wave.value &= kPositionMask;
    }
  }
  void stepRamp() {
    volume.step(rampRate & kRampStepMask);
    restartRampClock();
  }
};

}  // namespace platform::gf1

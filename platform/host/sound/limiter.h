// The last stage before the host's sound leaves the program (window, sound files, recording,
// modrender): a limiter that looks ahead, so that no sample ever passes the ceiling.
//
// Each frame's gain is what its loudest channel needs to stay at or below the ceiling. The
// limiter holds the lowest of those gains over the look-ahead window and smooths the held gain
// with a moving average of the same length, so the gain has come down fully by the time the
// peak that asked for it comes out, and it falls over that window rather than at once (no
// click). It rises again slowly (the release), so that a run of loud notes is lowered as one
// rather than note by note, which would be heard as pumping. The output is the input delayed by
// the look-ahead; a limiter whose gain rests at 1 copies it unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// −1.1 dBFS: below −1 dBFS with room to spare for the rounding to 16 bits.
constexpr float kLimiterCeiling = 0.881f;

class Limiter {
 public:
  // `lookAheadFrames` at `rate`; `releaseSeconds`: the time the gain takes to recover most of
  // the way (to within 1/e) toward 1.
  explicit Limiter(int rate, std::size_t lookAheadFrames = 64, double releaseSeconds = 0.25);

  // Interleaved stereo, in place: `frames` frames in, the same number out, `delay()` frames late
  // (the first calls give the silence the limiter starts with).
  void process(float* stereo, std::size_t frames);
  std::size_t delay() const { return lookAhead_ - 1; }
  // The lowest gain applied so far (1 when the limiter never acted).
  float lowestGain() const { return lowest_; }

 private:
  struct Wanted {
    uint64_t frame;
    float gain;
  };
  void processFrame(float* frame);
  void pushWanted(float gain);
  bool resting() const;

  std::size_t lookAhead_;
  double release_;                // per frame, the share of the way back to 1
  std::vector<float> delayLine_;  // the last lookAhead_ - 1 frames in, interleaved, a ring
  std::vector<float> spare_;      // room for as many, for a whole call's pass through the line
  std::vector<double> held_;      // the held gains of the last lookAhead_ frames, a ring
  double smoothSum_;              // their sum
  std::size_t heldBelowOne_ = 0;  // how many of them are below 1
  double heldGain_ = 1.0;         // the held gain after the release, for the newest frame
  std::vector<Wanted> minima_;    // the window's gains below 1 that no later frame undercuts
  std::size_t minimaFront_ = 0;
  std::size_t minimaCount_ = 0;
  uint64_t frame_ = 0;            // frames taken in
  float lowest_ = 1.0f;
};

}  // namespace platform

// Sample-rate conversion of interleaved stereo float frames by a fixed fraction up / down, as
// a polyphase FIR filter: one windowed-sinc low-pass designed at construction, cut into `up`
// phases, each output frame one dot product of a phase with the input frames around its instant.
// For the card's rates to the host's (30 870 → 48 000 Hz is 1600 / 1029) this is a single pass
// over the input with no block transforms, so it costs the same in blocks of 30 frames as of 4096.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class PolyphaseConverter {
 public:
  // The fraction up / down nearest to `ratio` (output rate / input rate) with at most kMostPhases
  // phases, if it is `ratio` to within rounding; else {0, 0}.
  static constexpr int kMostPhases = 4096;
  struct Fraction {
    int up = 0, down = 0;
  };
  static Fraction fractionFor(double ratio);

  // Flat (±0.01 dB) to 84.5 % of the lower rate's Nyquist frequency (13.0 kHz for the card's
  // 30 870 Hz); the images of every tone up to 95.9 % of it (14.8 kHz) at least 100 dB down.
  PolyphaseConverter(int up, int down);
  ~PolyphaseConverter();
  PolyphaseConverter(const PolyphaseConverter&) = delete;
  PolyphaseConverter& operator=(const PolyphaseConverter&) = delete;

  // Takes what it needs of `in` to fill at most `outFrames` frames of `out`; reports what it
  // used and made. An output frame is made once the input reaches half the filter past its
  // instant; the first one is the instant of the first input frame.
  void process(const float* in, std::size_t frames, float* out, std::size_t outFrames, std::size_t& framesUsed,
               std::size_t& framesMade);
  // The stream has ended: the frames still owed (up to the instant of the last input frame, the
  // input taken as silent beyond its end) are appended to `out`, and the next input starts anew.
  void finish(std::vector<float>& out);

  int taps() const { return taps_; }
  // Frames of input held back: the delay of the window of sound, not of its centre.
  int delayFrames() const { return taps_ / 2; }

  // Which loop makes the output frames: the widest vector loop the processor has (the
  // default), the AVX2 one, or the portable loop that makes each frame alone. All give the same
  // values (the choice is for the tests).
  enum class Loop { Widest, Avx2, Portable };
  static void useLoop(Loop loop);

  // Output frames made together, and the filter cut into blocks of them.
  static constexpr int kLanes = 16;
  struct Block;
  struct Blocks;

 private:
  void restart();
  float* room(int side, std::size_t frames);
  void append(const float* in, std::size_t frames);
  void appendSilence(std::size_t frames);
  std::size_t makeFrames(float* out, std::size_t outFrames);

  int up_, down_;
  int stepWhole_, stepPhase_;  // down / up as a whole number of input frames and a phase
  std::shared_ptr<const Blocks> blocks_;
  int taps_ = 0;
  int before_ = 0;  // input frames a block may read before its first frame's first tap
  std::vector<float> sides_[2];  // the input's left and right frames, from frame first_ on
  std::size_t filled_ = 0;      // frames of sides_ in use
  std::size_t inputAt_ = 0;     // of them, already dropped
  int64_t first_ = 0;           // the input frame at sides_[…][inputAt_]
  int64_t received_ = 0;      // input frames taken since the start of the stream
  int64_t base_ = 0;          // the input frame at or before the next output frame's instant
  int phase_ = 0;             // and how far past it, in 1 / up_ of a frame
  int at_ = 0;                // its place in the blocks' period
  int64_t made_ = 0;          // output frames made in this stream
};

}  // namespace platform

// Sample-rate conversion of interleaved stereo float frames (libsamplerate). The ratio may
// change from one call to the next: the converter glides to it, which is how the real-time
// output nudges its rate without a click.
#pragma once

#include <cstddef>
#include <vector>

struct SRC_STATE_tag;

namespace platform {

class Resampler {
 public:
  enum class Quality { Fast, Medium, Best };
  explicit Resampler(Quality quality = Quality::Medium);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts all of `frames` at `ratio` (output rate / input rate), appending to `out`.
  void process(const float* in, std::size_t frames, double ratio, std::vector<float>& out);
  // Converts as much of `in` as fits into `outFrames` frames of `out`; reports what was used.
  void processSome(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                   std::size_t& framesUsed, std::size_t& framesMade);
  // Steps to `ratio` at once, for the next input, instead of gliding to it.
  void setRatio(double ratio);
  // The tail still held inside the converter, at the end of the input.
  void flush(double ratio, std::vector<float>& out);

 private:
  SRC_STATE_tag* state_ = nullptr;
};

}  // namespace platform

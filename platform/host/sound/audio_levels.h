// Host-side level handling: the conversion to 16 bits, and the meter that reports a render's
// peak and RMS level. The limiter (limiter.h) has kept the samples below full scale already;
// the conversion only guards against a value past it, which it cuts off instead of wrapping.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr float kFullScale = 1.0f;
inline float clampToFullScale(float x) { return std::clamp(x, -kFullScale, kFullScale); }

inline int16_t toPcm16(float x) {
  long v = std::lround(clampToFullScale(x) * 32767.0f);
  return int16_t(v);
}

// The largest magnitude among `count` samples (NaNs and signed zeros aside), in vector registers.
float peakMagnitude(const float* samples, std::size_t count);

class LevelMeter {
 public:
  void add(const float* samples, std::size_t count);
  // `count` samples whose largest magnitude and sum of squares are known.
  void add(float peak, double sumSquares, std::size_t count);
  double peak() const { return peak_; }
  double rms() const { return count_ ? std::sqrt(sumSquares_ / double(count_)) : 0.0; }
  static double dBFS(double level) { return level > 0 ? 20.0 * std::log10(level) : -INFINITY; }
  std::size_t samples() const { return count_; }

 private:
  double peak_ = 0.0;
  double sumSquares_ = 0.0;
  std::size_t count_ = 0;
};

// Many samples at once: the same values as toPcm16 one by one, and the clamped samples added to
// `meter`, in vector registers wherever a run of samples stays within full scale (always, after
// the limiter).
void toPcm16(const float* in, std::size_t count, int16_t* out, LevelMeter& meter);

}  // namespace platform

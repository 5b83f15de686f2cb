// Host-side level handling: the soft limit in front of every 16-bit conversion, and the meter
// that reports a render's peak and RMS level.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace platform {

// Linear up to the knee, then bending smoothly toward full scale, which it never reaches: a mix
// that would clip is squeezed instead of wrapping or cutting off hard.
constexpr float kSoftLimitKnee = 0.891f;  // -1 dBFS
inline float softLimit(float x) {
  float magnitude = std::fabs(x);
  if (magnitude <= kSoftLimitKnee) return x;
  constexpr float room = 1.0f - kSoftLimitKnee;
  float bent = kSoftLimitKnee + room * std::tanh((magnitude - kSoftLimitKnee) / room);
  return std::copysign(bent, x);
}

inline int16_t toPcm16(float x) {
  long v = std::lround(softLimit(x) * 32767.0f);
  return int16_t(v);
}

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

// Many samples at once: the same values as toPcm16 one by one, and the limited samples added to
// `meter`, in vector registers wherever a run of samples stays below the knee (nearly always).
void toPcm16(const float* in, std::size_t count, int16_t* out, LevelMeter& meter);

}  // namespace platform

#include "platform/host/sound/audio_levels.h"

#include <algorithm>
#include <bit>

namespace platform {

namespace {
constexpr std::size_t kRun = 256;  // samples checked against the knee at once
constexpr std::size_t kLanes = 4;  // independent sums, so that the additions run side by side

// The magnitude's bits as a signed integer: for numbers they order as the magnitudes do, and
// integers find their largest in vector registers where floats (with their NaNs and signed
// zeros) do not.
int32_t magnitudeBits(float x) { return int32_t(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }

// lround's rounding, half away from zero, exactly: the float product and a half add without loss
// in double, and the conversion truncates.
int16_t scaleToPcm16(float x) {
  float scaled = x * 32767.0f;
  return int16_t(int32_t(double(scaled) + (scaled < 0.0f ? -0.5 : 0.5)));
}

float peakOf(const float* x, std::size_t n) {
  int32_t peak = 0;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, magnitudeBits(x[i]));
  return std::bit_cast<float>(peak);
}

// Summed in lanes: differs from a sum in order only in its last bits.
double sumOfSquares(const float* x, std::size_t n) {
  double lanes[kLanes] = {};
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) lanes[k] += double(x[i + k]) * double(x[i + k]);
  }
  for (; i < n; ++i) lanes[0] += double(x[i]) * double(x[i]);
  double sum = 0.0;
  for (double l : lanes) sum += l;
  return sum;
}

void convert(const float* x, std::size_t n, int16_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = scaleToPcm16(x[i]);
}
}  // namespace

// Each loop on its own, so that each vectorises (this file is built with -O3).
void LevelMeter::add(const float* samples, std::size_t count) {
  peak_ = std::max(peak_, double(peakOf(samples, count)));
  sumSquares_ += sumOfSquares(samples, count);
  count_ += count;
}

void toPcm16(const float* in, std::size_t count, int16_t* out, LevelMeter& meter) {
  float limited[kRun];
  for (std::size_t at = 0; at < count; at += kRun) {
    std::size_t n = std::min(kRun, count - at);
    const float* x = in + at;
    if (peakOf(x, n) > kSoftLimitKnee) {  // somewhere the limit bends: sample by sample
      for (std::size_t i = 0; i < n; ++i) limited[i] = softLimit(x[i]);
      x = limited;
    }
    convert(x, n, out + at);
    meter.add(x, n);
  }
}

}  // namespace platform

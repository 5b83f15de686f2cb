#include "platform/host/sound/audio_levels.h"

#include <algorithm>
#include <bit>

#include <immintrin.h>

namespace platform {

namespace {
constexpr std::size_t kRun = 256;  // samples checked against full scale at once
constexpr std::size_t kLanes = 16;  // independent sums, so that the additions run side by side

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

__attribute__((always_inline)) inline float peakOf(const float* x, std::size_t n) {
  int32_t peak = 0;
  for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, magnitudeBits(x[i]));
  return std::bit_cast<float>(peak);
}
// The same loop where the processor has AVX2, which has the integer maximum the baseline lacks.
__attribute__((target("avx2"))) float peakOfAvx2(const float* x, std::size_t n) { return peakOf(x, n); }

// Summed in lanes, sample i into lane i % kLanes, and the lanes in order: differs from a sum in
// order only in its last bits.
double sumOfSquares(const float* x, std::size_t n) {
  double lanes[kLanes] = {};
  std::size_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (std::size_t k = 0; k < kLanes; ++k) lanes[k] += double(x[i + k]) * double(x[i + k]);
  }
  for (std::size_t k = 0; i < n; ++i, ++k) lanes[k] += double(x[i]) * double(x[i]);
  double sum = 0.0;
  for (double l : lanes) sum += l;
  return sum;
}

void convert(const float* x, std::size_t n, int16_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = scaleToPcm16(x[i]);
}

// A run taken to be within full scale, in AVX2, sixteen samples at a time, in one pass: the same
// values as convert(), the same sum as sumOfSquares() and the same peak as peakOf(), which tells
// whether the run was within full scale after all. The rounding is
// lround's in float: the truncated product plus one away from zero where the part cut off
// (exact in float) is a half or more. The squares are summed in sumOfSquares' sixteen lanes, four
// registers of four, as it does.
__attribute__((target("avx2"))) double convertQuietRunAvx2(const float* x, std::size_t n, int16_t* out, float& peak) {
  const __m256 scale = _mm256_set1_ps(32767.0f), half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  __m256d lanes[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
  __m256i top = _mm256_setzero_si256();
  std::size_t i = 0;
  auto rounded = [&](__m256 v) __attribute__((target("avx2"))) {
    const __m256 scaled = _mm256_mul_ps(v, scale);
    const __m256 whole = _mm256_round_ps(scaled, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 cut = _mm256_and_ps(_mm256_sub_ps(scaled, whole), magnitude);
    const __m256 away = _mm256_or_ps(one, _mm256_andnot_ps(magnitude, scaled));  // ±1 as the sign
    const __m256 up = _mm256_and_ps(_mm256_cmp_ps(cut, half, _CMP_GE_OQ), away);
    // The low 16 bits of each 32-bit result, as int16_t() keeps them.
    return _mm256_and_si256(_mm256_cvttps_epi32(_mm256_add_ps(whole, up)), low16);
  };
  for (; i + 16 <= n; i += 16) {
    const __m256 a = _mm256_loadu_ps(x + i), b = _mm256_loadu_ps(x + i + 8);
    top = _mm256_max_epi32(top, _mm256_castps_si256(_mm256_and_ps(a, magnitude)));
    top = _mm256_max_epi32(top, _mm256_castps_si256(_mm256_and_ps(b, magnitude)));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(rounded(a), rounded(b)), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
    int quarter = 0;
    for (__m256 v : {a, b}) {
      const __m256d first = _mm256_cvtps_pd(_mm256_castps256_ps128(v)), second = _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1));
      lanes[quarter] = _mm256_add_pd(lanes[quarter], _mm256_mul_pd(first, first));
      lanes[quarter + 1] = _mm256_add_pd(lanes[quarter + 1], _mm256_mul_pd(second, second));
      quarter += 2;
    }
  }
  alignas(32) double lane[kLanes];
  for (int q = 0; q < 4; ++q) _mm256_store_pd(lane + 4 * q, lanes[q]);
  // The rest as the scalar loop takes it, its lanes carrying on.
  for (std::size_t k = 0; i < n; ++i, ++k) lane[k] += double(x[i]) * double(x[i]);
  alignas(32) int32_t tops[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(tops), top);
  int32_t largest = 0;
  for (int32_t t : tops) largest = std::max(largest, t);
  for (std::size_t k = n & ~std::size_t(15); k < n; ++k) {
    largest = std::max(largest, magnitudeBits(x[k]));
    out[k] = scaleToPcm16(x[k]);
  }
  peak = std::bit_cast<float>(largest);
  double sum = 0.0;
  for (double l : lane) sum += l;
  return sum;
}

const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
}  // namespace

float peakMagnitude(const float* samples, std::size_t count) {
  return kHaveAvx2 ? peakOfAvx2(samples, count) : peakOf(samples, count);
}

// Each loop on its own, so that each vectorises (this file is built with -O3).
void LevelMeter::add(const float* samples, std::size_t count) {
  add(peakMagnitude(samples, count), sumOfSquares(samples, count), count);
}

void LevelMeter::add(float peak, double sumSquares, std::size_t count) {
  peak_ = std::max(peak_, double(peak));
  sumSquares_ += sumSquares;
  count_ += count;
}

void toPcm16(const float* in, std::size_t count, int16_t* out, LevelMeter& meter) {
  float limited[kRun];
  for (std::size_t at = 0; at < count; at += kRun) {
    std::size_t n = std::min(kRun, count - at);
    const float* x = in + at;
    if (kHaveAvx2) {
      float peak;
      const double sumSquares = convertQuietRunAvx2(x, n, out + at, peak);
      if (peak <= kFullScale) {
        meter.add(peak, sumSquares, n);
        continue;
      }
    }
    if (peakMagnitude(x, n) > kFullScale) {  // somewhere past full scale: sample by sample
      for (std::size_t i = 0; i < n; ++i) limited[i] = clampToFullScale(x[i]);
      x = limited;
    }
    convert(x, n, out + at);
    meter.add(x, n);
  }
}

}  // namespace platform

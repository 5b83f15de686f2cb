/*
 * Turns a mono sound into note onsets and window levels, and fits a line through paired values.
 * For onsets, overlapping windowed frames go through the FFT, the rises of their log spectra are
 * summed into one flux value per hop, and flux values that stand out from their neighbourhood and
 * top it become times in seconds. The functions keep no state between calls.
 */
#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace audiocompare {

namespace {

// A window long enough to hold whole cycles of a bass note (else every cycle looks like an
// onset); the bass region itself is left out of the flux.
constexpr std::size_t kWindow = 1024;
constexpr double kLowestHz = 200.0;
constexpr int kPeakHalfWidthHops = 25;    // a peak is the largest flux within ±25 ms
constexpr int kThresholdHalfWidthHops = 100;
constexpr double kThresholdDeviations = 3.0;
constexpr double kFloor = 1e-4;           // magnitude below which nothing counts (about -80 dB)
constexpr double kPi = 3.14159265358979323846;

void fft(std::vector<std::complex<double>>& a) {
  std::size_t n = a.size();
  // Puts the input in bit-reversed order, which the in-place butterflies below need; the length
  // must be a power of two. j is i with its bits mirrored, and i < j swaps each pair only once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(-2 * kPi / double(len)), std::sin(-2 * kPi / double(len)));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// Half-wave rectified rise of the log spectrum from one hop to the next.
std::vector<double> spectralFlux(const MonoSound& s) {
  std::size_t hop = std::size_t(std::lround(kHopSeconds * s.rate));
  std::vector<double> window(kWindow);
  for (std::size_t i = 0; i < kWindow; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(kWindow));
  // Starting from zero makes the first frame's flux its whole spectrum. findOnsets begins at index
  // 1, so that value is never an onset itself, though it still counts among its neighbours.
  std::vector<double> previous(kWindow / 2, 0.0), flux;
  std::vector<std::complex<double>> frame(kWindow);
  for (std::size_t start = 0; start + kWindow <= s.samples.size(); start += hop) {
    for (std::size_t i = 0; i < kWindow; ++i) frame[i] = s.samples[start + i] * window[i];
    fft(frame);
    double sum = 0;
    // The first bin above kLowestHz: at 44100 Hz, 200 * 1024 / 44100 is 4.6, so bins start at 5,
    // about 215 Hz.
    std::size_t lowest = std::size_t(kLowestHz * double(kWindow) / s.rate) + 1;
    for (std::size_t k = lowest; k < kWindow / 2; ++k) {
      double level = std::log(1.0 + std::abs(frame[k]) / kFloor);
      sum += std::max(0.0, level - previous[k]);
      previous[k] = level;
    }
    flux.push_back(sum);
  }
  return flux;
}

}  // namespace

std::vector<double> findOnsets(const MonoSound& s) {
  std::vector<double> flux = spectralFlux(s);
  // Running sums let the loop take the mean and variance of any range [lo, hi) from two
  // differences, whatever its width.
  std::vector<double> prefix(flux.size() + 1, 0.0), prefixSquares(flux.size() + 1, 0.0);
  for (std::size_t i = 0; i < flux.size(); ++i) {
    prefix[i + 1] = prefix[i] + flux[i];
    prefixSquares[i + 1] = prefixSquares[i] + flux[i] * flux[i];
  }
  std::vector<double> onsets;
  const double centre = double(kWindow) / 2.0 / s.rate;  // a frame stands for its middle
  int n = int(flux.size());
  for (int i = 1; i + 1 < n; ++i) {
    int lo = std::max(0, i - kThresholdHalfWidthHops), hi = std::min(n, i + kThresholdHalfWidthHops + 1);
    // A peak stands out of the flux around it: the steady flux of held notes makes none.
    double mean = (prefix[hi] - prefix[lo]) / double(hi - lo);
    // Rounding can push the variance of a flat stretch just below zero, which would make the
    // square root NaN.
    double deviation = std::sqrt(std::max(0.0, (prefixSquares[hi] - prefixSquares[lo]) / double(hi - lo) - mean * mean));
    if (flux[i] <= mean + kThresholdDeviations * deviation || flux[i] <= 1.0) continue;
    bool peak = true;
    for (int j = std::max(0, i - kPeakHalfWidthHops); j <= std::min(n - 1, i + kPeakHalfWidthHops) && peak; ++j) {
      // Of equal maxima within the range only the earliest survives, so a plateau yields one
      // onset.
      if (j != i && (flux[j] > flux[i] || (flux[j] == flux[i] && j < i))) peak = false;
    }
    if (peak) onsets.push_back(double(i) * kHopSeconds + centre);
  }
  return onsets;
}

double windowLevel(const MonoSound& s, double start) {
  constexpr double kSilence = -90.0;
  long first = std::lround(start * s.rate), count = std::lround(kEnvelopeSeconds * s.rate);
  // The sign is tested first because a negative index would turn huge in the unsigned cast.
  if (first < 0 || std::size_t(first + count) > s.samples.size()) return kSilence;
  double sum = 0;
  for (long i = first; i < first + count; ++i) sum += double(s.samples[std::size_t(i)]) * s.samples[std::size_t(i)];
  // The tiny addend keeps the logarithm finite for digital silence, which comes to -240 dB and is
  // then raised to kSilence.
  return std::max(kSilence, 20.0 * std::log10(std::sqrt(sum / double(count)) + 1e-12));
}

LinearFit fitLine(const std::vector<double>& x, const std::vector<double>& y) {
  LinearFit f;
  std::size_t n = std::min(x.size(), y.size());
  if (n == 0) return f;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < n; ++i) mx += x[i], my += y[i];
  mx /= double(n), my /= double(n);
  double sxy = 0, sxx = 0;
  for (std::size_t i = 0; i < n; ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
  // When all x are equal no slope is defined, so the line is flat at the mean of y.
  f.slope = sxx > 0 ? sxy / sxx : 0;
  f.offset = my - f.slope * mx;
  return f;
}

}  // namespace audiocompare

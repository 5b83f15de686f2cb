#include "platform/host/sound/polyphase_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <immintrin.h>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The band edges as fractions of the lower rate's Nyquist frequency: the passband ends at 84.5 %
// (13.04 kHz of the card's 15.4), and the stopband begins at the Nyquist frequency itself, so
// that nothing above the input's own band comes out but images at least kStopbandDb down.
constexpr double kPassbandEnd = 0.845;
constexpr double kStopbandBegin = 1.0;
constexpr double kStopbandDb = 103;
// Taps in groups of 8, a vector register of them.
constexpr int kTapGroup = 8;
constexpr int kChannels = 2;
// Input frames dropped from the front of the buffer only once this many have gathered, so the
// move of what is left happens once every few blocks.
constexpr std::size_t kDropFrames = 8192;
// The sine of the sinc by rotation, restarted from the library's sine this often.
constexpr int kRotationRun = 256;

bool gPortable = false;
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));

// The Kaiser window at distances r (from the centre, in halves of its length) of
// 1 - r² = v[i], into w[i]: I0(β·√(1 - r²)) / I0(β) with I0 by its power series
// Σ ((β²/4)·v)^k / (k!)², by Horner's rule for eight points at a time (eight chains of
// multiply-adds in flight). Its terms past the 24th are below 1e-12 of the sum for the β of
// 110 dB and less.
void kaiserWindow(double beta, const double* v, double* w, std::size_t count) {
  constexpr int kTerms = 25;
  constexpr std::size_t kLanes = 8;
  double a[kTerms];
  a[0] = 1;
  for (int k = 1; k < kTerms; ++k) a[k] = a[k - 1] * (beta * beta / 4) / (double(k) * double(k));
  double norm = 0;
  for (int k = kTerms - 1; k >= 0; --k) norm = norm + a[k];
  const double inverse = 1 / norm;
  for (std::size_t at = 0; at < count; at += kLanes) {
    double x[kLanes], r[kLanes];
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = at + i < count ? v[at + i] : 0.0, r[i] = a[kTerms - 1];
    for (int k = kTerms - 2; k >= 0; --k) {
      for (std::size_t i = 0; i < kLanes; ++i) r[i] = r[i] * x[i] + a[k];
    }
    for (std::size_t i = 0; i < kLanes && at + i < count; ++i) w[at + i] = r[i] * inverse;
  }
}

// One output frame: phase `c` over the sides' frames from `left` and `right` on, eight taps at a
// time in two sums for each side (even and odd groups of eight). The vector loop and the
// portable one do the same fused multiply-adds and the same additions in the same order, lane
// by lane, so they give the same values on every processor.
struct Dot {
  const float* c;
  const float* left;
  const float* right;
  int taps;
};

__attribute__((target("avx2,fma"))) inline void dotAvx2(const Dot& d, float* out) {
  __m256 l0 = _mm256_setzero_ps(), l1 = l0, r0 = l0, r1 = l0;
  int k = 0;
  for (; k + 2 * kTapGroup <= d.taps; k += 2 * kTapGroup) {
    const __m256 c0 = _mm256_loadu_ps(d.c + k), c1 = _mm256_loadu_ps(d.c + k + kTapGroup);
    l0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(d.left + k), l0);
    r0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(d.right + k), r0);
    l1 = _mm256_fmadd_ps(c1, _mm256_loadu_ps(d.left + k + kTapGroup), l1);
    r1 = _mm256_fmadd_ps(c1, _mm256_loadu_ps(d.right + k + kTapGroup), r1);
  }
  if (k < d.taps) {
    const __m256 c0 = _mm256_loadu_ps(d.c + k);
    l0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(d.left + k), l0);
    r0 = _mm256_fmadd_ps(c0, _mm256_loadu_ps(d.right + k), r0);
  }
  // [l0+l1 pairs, r0+r1 pairs | the same of the high half], then the halves, then the pairs.
  const __m256 pairs = _mm256_hadd_ps(_mm256_add_ps(l0, l1), _mm256_add_ps(r0, r1));
  const __m128 halves = _mm_add_ps(_mm256_castps256_ps128(pairs), _mm256_extractf128_ps(pairs, 1));
  _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_hadd_ps(halves, halves));
}

inline void dotPortable(const Dot& d, float* out) {
  float l[2][kTapGroup] = {}, r[2][kTapGroup] = {};
  for (int k = 0, g = 0; k < d.taps; k += kTapGroup, g ^= 1) {
    for (int i = 0; i < kTapGroup; ++i) {
      l[g][i] = std::fma(d.c[k + i], d.left[k + i], l[g][i]);
      r[g][i] = std::fma(d.c[k + i], d.right[k + i], r[g][i]);
    }
  }
  float ls[kTapGroup], rs[kTapGroup];
  for (int i = 0; i < kTapGroup; ++i) ls[i] = l[0][i] + l[1][i], rs[i] = r[0][i] + r[1][i];
  // The horizontal additions' order: pairs within each half of the register, then the halves.
  float lh[2], rh[2];
  for (int j = 0; j < 2; ++j) {
    lh[j] = (ls[2 * j] + ls[2 * j + 1]) + (ls[4 + 2 * j] + ls[4 + 2 * j + 1]);
    rh[j] = (rs[2 * j] + rs[2 * j + 1]) + (rs[4 + 2 * j] + rs[4 + 2 * j + 1]);
  }
  out[0] = lh[0] + lh[1];
  out[1] = rh[0] + rh[1];
}

// What the loop over output frames reads and moves.
struct Walk {
  const float* coefficients;
  const float* left;  // the frame `first` of each side of the input
  const float* right;
  int64_t first, received;
  int64_t base;
  int phase;
  int row;  // the coefficients' row of the phase
  int taps, up, stepWhole, stepPhase;
};

// The walk's state in locals: the stores of the output frames may alias anything, and would
// have the fields read back from memory for every frame.
template <class DotFunction>
__attribute__((always_inline)) inline std::size_t walkFrames(Walk& w, float* out, std::size_t outFrames, DotFunction dot) {
  const int taps = w.taps, half = taps / 2, up = w.up, stepWhole = w.stepWhole, stepPhase = w.stepPhase;
  const float* const coefficients = w.coefficients;
  const float* left = w.left + (w.base - half + 1 - w.first);
  const float* right = w.right + (w.base - half + 1 - w.first);
  const int64_t last = w.received - half;  // the last frame whose window the input covers, plus one
  int64_t base = w.base;
  int phase = w.phase, row = w.row;
  std::size_t made = 0;
  for (; made < outFrames && base < last; ++made) {
    dot(Dot{coefficients + std::size_t(row) * std::size_t(taps), left, right, taps}, out + kChannels * made);
    int step = stepWhole;
    phase += stepPhase;
    if (phase >= up) phase -= up, ++step;
    base += step, left += step, right += step;
    if (++row == up) row = 0;
  }
  w.base = base;
  w.phase = phase;
  w.row = row;
  return made;
}

__attribute__((target("avx2,fma"))) std::size_t walkFramesAvx2(Walk& w, float* out, std::size_t outFrames) {
  return walkFrames(w, out, outFrames, [](const Dot& d, float* o) __attribute__((target("avx2,fma"))) { dotAvx2(d, o); });
}

std::size_t walkFramesPortable(Walk& w, float* out, std::size_t outFrames) {
  return walkFrames(w, out, outFrames, [](const Dot& d, float* o) { dotPortable(d, o); });
}

}  // namespace

void PolyphaseConverter::usePortableLoop(bool portable) { gPortable = portable; }

PolyphaseConverter::Fraction PolyphaseConverter::fractionFor(double ratio) {
  if (!(ratio > 0) || !std::isfinite(ratio)) return {};
  // The continued fraction's convergents h / k, until one is the ratio.
  double x = ratio;
  int64_t h0 = 1, h1 = 0, k0 = 0, k1 = 1;  // h₋₁ / k₋₁ and h₋₂ / k₋₂
  for (int i = 0; i < 40; ++i) {
    double a = std::floor(x);
    if (a > double(kMostPhases) * 1e6) break;
    int64_t h = int64_t(a) * h0 + h1, k = int64_t(a) * k0 + k1;
    if (h > kMostPhases || k > int64_t(kMostPhases) * 1024) break;
    h1 = h0, h0 = h, k1 = k0, k0 = k;
    if (std::fabs(double(h) / double(k) - ratio) <= 1e-12 * ratio) return {int(h), int(k)};
    if (x - a <= 0) break;
    x = 1 / (x - a);
  }
  return {};
}

namespace {

// The filter for up / down: `up` rows of taps, in the order the output frames take them.
std::shared_ptr<const std::vector<float>> designFilter(int up, int down, int& taps) {
  // Cycles per input frame. Going down, the output's Nyquist frequency is the lower one.
  const double lower = 0.5 * std::min(1.0, double(up) / double(down));
  const double pass = kPassbandEnd * lower, stop = kStopbandBegin * lower;
  const double cutoff = (pass + stop) / 2, width = stop - pass;
  // Kaiser's estimate of the length for the attenuation over the transition band.
  const int least = int(std::ceil((kStopbandDb - 7.95) / (14.36 * width)));
  taps = (least + kTapGroup - 1) / kTapGroup * kTapGroup;
  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const int half = taps / 2;

  // The prototype at `up` points per input frame, by its distance m / up from the centre.
  const int64_t span = int64_t(up) * half;
  std::vector<double> prototype(std::size_t(span) + 1), window(prototype.size());
  for (std::size_t m = 0; m < prototype.size(); ++m) {
    const double r = double(m) / double(span);
    prototype[m] = 1 - r * r;
  }
  kaiserWindow(beta, prototype.data(), window.data(), window.size());
  // The sinc's sine by rotation from one point to the next.
  const double theta = 2 * kPi * cutoff / up;
  const double stepSin = std::sin(theta), stepCos = std::cos(theta);
  double s = 0, c = 1;
  for (int64_t m = 0; m <= span; ++m) {
    if (m % kRotationRun == 0) s = std::sin(theta * double(m)), c = std::cos(theta * double(m));
    prototype[std::size_t(m)] = (m == 0 ? 1.0 : s / (theta * double(m))) * window[std::size_t(m)];
    const double next = s * stepCos + c * stepSin;
    c = c * stepCos - s * stepSin;
    s = next;
  }
  auto filter = std::make_shared<std::vector<float>>(std::size_t(up) * std::size_t(taps));
  float* table = filter->data();
  // The rows in the order the output frames take the phases (frame n: n · down mod up), so that
  // the loop reads the table front to back.
  std::vector<int> rowOf(static_cast<std::size_t>(up));
  for (int row = 0, p = 0; row < up; ++row, p = int((int64_t(p) + down) % up)) rowOf[std::size_t(p)] = row;
  // Tap k of phase p weighs the input frame half - 1 - k before the instant's frame, p / up
  // past it: the prototype at m = p + up · (half - 1 - k). Tap by tap, the phases read it in
  // order. Each phase is scaled to pass a constant unchanged: no phase is louder than another.
  auto at = [&](int k, int p) { return prototype[std::size_t(std::llabs(p + int64_t(up) * (half - 1 - k)))]; };
  std::vector<double> gain(static_cast<std::size_t>(up), 0.0);
  for (int k = 0; k < taps; ++k) {
    for (int p = 0; p < up; ++p) gain[std::size_t(p)] += at(k, p);
  }
  for (double& g : gain) g = 1 / g;
  for (int k = 0; k < taps; ++k) {
    for (int p = 0; p < up; ++p) {
      table[std::size_t(rowOf[std::size_t(p)]) * std::size_t(taps) + std::size_t(k)] = float(at(k, p) * gain[std::size_t(p)]);
    }
  }
  return filter;
}

// Designed once per process for each fraction: a seek restarts the window's converter, and a
// new number of voices a new stream.
std::shared_ptr<const std::vector<float>> filterFor(int up, int down, int& taps) {
  struct Designed {
    int up, down, taps;
    std::shared_ptr<const std::vector<float>> filter;
  };
  static std::mutex lock;
  static std::vector<Designed> designed;
  std::lock_guard<std::mutex> hold(lock);
  for (const Designed& d : designed) {
    if (d.up == up && d.down == down) {
      taps = d.taps;
      return d.filter;
    }
  }
  designed.push_back({up, down, 0, designFilter(up, down, taps)});
  designed.back().taps = taps;
  return designed.back().filter;
}

}  // namespace

PolyphaseConverter::PolyphaseConverter(int up, int down)
    : up_(up), down_(down), stepWhole_(down / up), stepPhase_(down % up), coefficients_(filterFor(up, down, taps_)) {
  restart();
}



PolyphaseConverter::~PolyphaseConverter() = default;

// Before the first frame of a stream the input is silent.
void PolyphaseConverter::restart() {
  const int half = taps_ / 2;
  filled_ = 0;
  inputAt_ = 0;
  appendSilence(std::size_t(half - 1));
  first_ = -(half - 1);
  received_ = 0;
  base_ = 0;
  phase_ = 0;
  row_ = 0;
  made_ = 0;
}

std::size_t PolyphaseConverter::makeFrames(float* out, std::size_t outFrames) {
  Walk w{coefficients_->data(), sides_[0].data() + inputAt_, sides_[1].data() + inputAt_, first_, received_, base_, phase_,
         row_, taps_, up_, stepWhole_, stepPhase_};
  const std::size_t made = kHaveAvx2 && !gPortable ? walkFramesAvx2(w, out, outFrames) : walkFramesPortable(w, out, outFrames);
  base_ = w.base;
  phase_ = w.phase;
  row_ = w.row;
  made_ += int64_t(made);
  // What the next frame's window no longer reaches.
  const int64_t keepFrom = base_ - taps_ / 2 + 1;
  if (keepFrom > first_) {
    inputAt_ += std::size_t(keepFrom - first_);
    first_ = keepFrom;
  }
  if (inputAt_ >= kDropFrames) {
    for (auto& side : sides_) std::copy(side.begin() + std::ptrdiff_t(inputAt_), side.begin() + std::ptrdiff_t(filled_), side.begin());
    filled_ -= inputAt_;
    inputAt_ = 0;
  }
  return made;
}

// The buffers only grow: what is in use is counted apart, and growing them is rare.
float* PolyphaseConverter::room(int side, std::size_t frames) {
  std::vector<float>& v = sides_[side];
  if (v.size() < filled_ + frames) v.resize(std::max(filled_ + frames, 2 * v.size()));
  return v.data() + filled_;
}

// Each side apart, for the dot products; the converter reads each input frame many times.
void PolyphaseConverter::append(const float* in, std::size_t frames) {
  float* left = room(0, frames);
  float* right = room(1, frames);
  for (std::size_t i = 0; i < frames; ++i) left[i] = in[2 * i], right[i] = in[2 * i + 1];
  filled_ += frames;
}

void PolyphaseConverter::appendSilence(std::size_t frames) {
  for (int side = 0; side < kChannels; ++side) std::fill_n(room(side, frames), frames, 0.0f);
  filled_ += frames;
}

void PolyphaseConverter::process(const float* in, std::size_t frames, float* out, std::size_t outFrames,
                                 std::size_t& framesUsed, std::size_t& framesMade) {
  framesUsed = framesMade = 0;
  if (outFrames == 0) return;
  // Only the input that the room's frames reach is taken; the rest stays with the caller.
  const int64_t lastBase = base_ + (int64_t(phase_) + int64_t(outFrames - 1) * down_) / up_;
  const int64_t wanted = lastBase + taps_ / 2 + 1 - received_;
  const std::size_t take = std::size_t(std::clamp<int64_t>(wanted, 0, int64_t(frames)));
  append(in, take);
  received_ += int64_t(take);
  framesUsed = take;
  framesMade = makeFrames(out, outFrames);
}

void PolyphaseConverter::finish(std::vector<float>& out) {
  // Every output instant before the end of the input: ceil(received · up / down) frames.
  const int64_t owed = (received_ * up_ + down_ - 1) / down_ - made_;
  if (owed > 0) {
    appendSilence(std::size_t(taps_ / 2));
    const int64_t end = received_;
    received_ += taps_ / 2;
    const std::size_t at = out.size();
    out.resize(at + std::size_t(kChannels * owed));
    std::size_t made = makeFrames(out.data() + at, std::size_t(owed));
    out.resize(at + kChannels * made);
    received_ = end;
  }
  restart();
}

}  // namespace platform

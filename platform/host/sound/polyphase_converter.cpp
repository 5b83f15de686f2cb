#include "platform/host/sound/polyphase_converter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>

#include <immintrin.h>

namespace platform {

// The filter cut into blocks of kLanes output frames, for as many blocks as it takes the phases
// to come round to the first one again at the start of a block.
struct PolyphaseConverter::Block {
  int reach;      // input frames from the block's first frame's instant to its last one's
  int advance;    // and to the next block's first one's
  int nextPhase;  // that frame's phase
  int from[kLanes];  // each frame's first tap's row
};

struct PolyphaseConverter::Blocks {
  int taps = 0;
  int window = 0;  // rows of each block: the widest reach and the taps, in whole kChains
  int count = 0;
  std::vector<Block> shapes;
  std::vector<float> storage;
  const float* rows = nullptr;  // count blocks of window rows of kLanes, from a cache line on
  Blocks() = default;
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
};

namespace {

constexpr double kPi = 3.14159265358979323846;
// The band edges as fractions of the lower rate's Nyquist frequency: the passband ends at 84.5 %
// (13.04 kHz of the card's 15.4). A tone at f has its first image at 2 · Nyquist - f, so the
// stopband begins at the image of the highest tone whose images must be kStopbandDb down:
// 95.9 % of the Nyquist frequency, 14.8 kHz of the card's 15.4, whose image is at 16.07 kHz.
// Images of the little that sounds above it fall into the transition band, above 15.4 kHz.
constexpr double kPassbandEnd = 0.845;
constexpr double kHighestCleanTone = 0.959;
constexpr double kStopbandBegin = 2 - kHighestCleanTone;
constexpr double kStopbandDb = 103;
constexpr int kLanes = PolyphaseConverter::kLanes;
constexpr int kChains = 2;
constexpr int kChannels = 2;
// Input frames dropped from the front of the buffer only once this many have gathered, so the
// move of what is left happens once every few blocks.
constexpr std::size_t kDropFrames = 8192;
// The sine of the sinc by rotation, restarted from the library's sine this often.
constexpr int kRotationRun = 256;

PolyphaseConverter::Loop gLoop = PolyphaseConverter::Loop::Widest;
const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
const bool kHaveAvx512 = kHaveAvx2 && __builtin_cpu_supports("avx512f");

// The Kaiser window at distances r (from the centre, in halves of its length) of
// 1 - r² = v[i], into w[i] (which may be v): I0(β·√(1 - r²)) / I0(β) with I0 by its power series
// Σ ((β²/4)·v)^k / (k!)², by Horner's rule for eight points at a time (eight chains of
// multiply-adds in flight). Its terms past the 24th are below 1e-12 of the sum for the β of
// 110 dB and less.
void kaiserWindow(double beta, const double* v, double* w, std::size_t count) {
  constexpr int kTerms = 25;
  constexpr std::size_t kPoints = 8;
  double a[kTerms];
  a[0] = 1;
  for (int k = 1; k < kTerms; ++k) a[k] = a[k - 1] * (beta * beta / 4) / (double(k) * double(k));
  double norm = 0;
  for (int k = kTerms - 1; k >= 0; --k) norm = norm + a[k];
  const double inverse = 1 / norm;
  for (std::size_t at = 0; at < count; at += kPoints) {
    double x[kPoints], r[kPoints];
    for (std::size_t i = 0; i < kPoints; ++i) x[i] = at + i < count ? v[at + i] : 0.0, r[i] = a[kTerms - 1];
    for (int k = kTerms - 2; k >= 0; --k) {
      for (std::size_t i = 0; i < kPoints; ++i) r[i] = r[i] * x[i] + a[k];
    }
    for (std::size_t i = 0; i < kPoints && at + i < count; ++i) w[at + i] = r[i] * inverse;
  }
}

// The output frames are made kLanes at a time, one to a lane of two vector registers for each
// side: the block's coefficients are a table of `window` rows of kLanes, row k weighing the
// input frame k of the block's reach for each of its frames (zero outside that frame's own
// taps). Each input frame is one broadcast shared by the sixteen lanes, each row two loads, and
// no sum across a register is left to do. The products go to kChains sums for each lane by the
// row's number k, added up at the end: with the two halves and the two sides, eight chains of
// multiply-adds in flight.
//
// The portable loop makes each frame alone, with the same products of its own taps into the
// same chains; at the end of what the input or the room allows, the vector loop makes a whole
// block and keeps the frames it may. The block's other products are of zero coefficients and
// finite input; they change no sum, since a sum that starts at +0 never becomes -0, so every
// way gives the same values on every processor.
struct Lane {
  const float* rows;  // the block's table
  int lane, from;     // the frame's lane, and the row of its first tap
  const float* left;  // its first input frame on each side
  const float* right;
  int taps;
};

__attribute__((always_inline)) inline void laneFrame(const Lane& d, float* out) {
  static_assert(kChains == 2);
  float l0 = 0, l1 = 0, r0 = 0, r1 = 0;
  const float* c = d.rows + std::size_t(d.from) * kLanes + std::size_t(d.lane);
  int t = 0;
  if (d.from % kChains != 0) {  // a first tap of an odd row goes to the second chains
    l1 = std::fma(c[0], d.left[0], l1);
    r1 = std::fma(c[0], d.right[0], r1);
    t = 1;
  }
  for (; t + kChains <= d.taps; t += kChains) {
    l0 = std::fma(c[t * kLanes], d.left[t], l0);
    r0 = std::fma(c[t * kLanes], d.right[t], r0);
    l1 = std::fma(c[(t + 1) * kLanes], d.left[t + 1], l1);
    r1 = std::fma(c[(t + 1) * kLanes], d.right[t + 1], r1);
  }
  if (t < d.taps) {
    l0 = std::fma(c[t * kLanes], d.left[t], l0);
    r0 = std::fma(c[t * kLanes], d.right[t], r0);
  }
  out[0] = l0 + l1;
  out[1] = r0 + r1;
}

// kLanes interleaved stereo frames from the block's `window` rows and input frames.
__attribute__((target("avx2,fma"))) void blockAvx2(const float* rows, const float* left, const float* right, int window,
                                                   float* out) {
  static_assert(kChains == 2 && kLanes == 16);
  constexpr int kHalf = kLanes / 2;
  // The table is larger than the first cache, and the card's rendering between two blocks of
  // input pushes it out: its rows are asked for a few lines ahead of their use.
  constexpr int kPrefetchRows = 16;
  __m256 la0 = _mm256_setzero_ps(), lb0 = la0, ra0 = la0, rb0 = la0, la1 = la0, lb1 = la0, ra1 = la0, rb1 = la0;
  for (int k = 0; k < window; k += kChains) {
    const float* c = rows + std::size_t(k) * kLanes;
    _mm_prefetch(reinterpret_cast<const char*>(c + kPrefetchRows * kLanes), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(c + (kPrefetchRows + 1) * kLanes), _MM_HINT_T0);
    __m256 ca0 = _mm256_load_ps(c), cb0 = _mm256_load_ps(c + kHalf);
    __m256 ca1 = _mm256_load_ps(c + kLanes), cb1 = _mm256_load_ps(c + kLanes + kHalf);
    // Each row loaded once into registers for both sides: folded into the multiply-adds, it
    // would be loaded twice, and the loads are what the loop waits for.
    asm("" : "+x"(ca0), "+x"(cb0), "+x"(ca1), "+x"(cb1));
    const __m256 l0 = _mm256_broadcast_ss(left + k), r0 = _mm256_broadcast_ss(right + k);
    const __m256 l1 = _mm256_broadcast_ss(left + k + 1), r1 = _mm256_broadcast_ss(right + k + 1);
    la0 = _mm256_fmadd_ps(ca0, l0, la0);
    lb0 = _mm256_fmadd_ps(cb0, l0, lb0);
    ra0 = _mm256_fmadd_ps(ca0, r0, ra0);
    rb0 = _mm256_fmadd_ps(cb0, r0, rb0);
    la1 = _mm256_fmadd_ps(ca1, l1, la1);
    lb1 = _mm256_fmadd_ps(cb1, l1, lb1);
    ra1 = _mm256_fmadd_ps(ca1, r1, ra1);
    rb1 = _mm256_fmadd_ps(cb1, r1, rb1);
  }
  // Each half: [L0 R0 L1 R1 | L4 R4 L5 R5] and [L2 R2 L3 R3 | L6 R6 L7 R7], then in order.
  auto store = [](__m256 l, __m256 r, float* to) __attribute__((target("avx2,fma"))) {
    const __m256 low = _mm256_unpacklo_ps(l, r), high = _mm256_unpackhi_ps(l, r);
    _mm256_storeu_ps(to, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(to + kHalf, _mm256_permute2f128_ps(low, high, 0x31));
  };
  store(_mm256_add_ps(la0, la1), _mm256_add_ps(ra0, ra1), out);
  store(_mm256_add_ps(lb0, lb1), _mm256_add_ps(rb0, rb1), out + kChannels * kHalf);
}

// The same sixteen frames with each side's lanes in one register: the same products added in the
// same order lane by lane, so the same samples.
__attribute__((target("avx512f,avx2,fma"))) void blockAvx512(const float* rows, const float* left, const float* right,
                                                             int window, float* out) {
  static_assert(kChains == 2 && kLanes == 16);
  constexpr int kPrefetchRows = 16;
  __m512 l0s = _mm512_setzero_ps(), r0s = l0s, l1s = l0s, r1s = l0s;
  for (int k = 0; k < window; k += kChains) {
    const float* c = rows + std::size_t(k) * kLanes;
    _mm_prefetch(reinterpret_cast<const char*>(c + kPrefetchRows * kLanes), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(c + (kPrefetchRows + 1) * kLanes), _MM_HINT_T0);
    __m512 c0 = _mm512_load_ps(c), c1 = _mm512_load_ps(c + kLanes);
    asm("" : "+v"(c0), "+v"(c1));  // as in the AVX2 loop
    l0s = _mm512_fmadd_ps(c0, _mm512_set1_ps(left[k]), l0s);
    r0s = _mm512_fmadd_ps(c0, _mm512_set1_ps(right[k]), r0s);
    l1s = _mm512_fmadd_ps(c1, _mm512_set1_ps(left[k + 1]), l1s);
    r1s = _mm512_fmadd_ps(c1, _mm512_set1_ps(right[k + 1]), r1s);
  }
  const __m512 l = _mm512_add_ps(l0s, l1s), r = _mm512_add_ps(r0s, r1s);
  // Left and right side by side: frames 0-7, then 8-15.
  const __m512i first = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i second = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  _mm512_storeu_ps(out, _mm512_permutex2var_ps(l, first, r));
  _mm512_storeu_ps(out + kLanes, _mm512_permutex2var_ps(l, second, r));
}

// kLanes frames by the vector loop `Vector` stands for (1: AVX2, 2: AVX-512).
template <int Vector>
__attribute__((always_inline)) inline void vectorBlock(const float* rows, const float* left, const float* right,
                                                       int window, float* out) {
  if constexpr (Vector == 2) blockAvx512(rows, left, right, window, out);
  else if constexpr (Vector == 1) blockAvx2(rows, left, right, window, out);
}

// What the loop over output frames reads and moves.
struct Walk {
  const PolyphaseConverter::Blocks* blocks;
  const float* left;  // the frame `first` of each side of the input
  const float* right;
  int64_t first, received;
  int64_t base;
  int phase;
  int at;  // the next frame's place in the blocks' period
  int up, stepWhole, stepPhase;
};

// The walk's state in locals: the stores of the output frames may alias anything, and would
// have the fields read back from memory for every frame.
// Vector: 0 for the portable loop, 1 for AVX2, 2 for AVX-512.
template <int Vector>
__attribute__((always_inline)) inline std::size_t walkFrames(Walk& w, float* out, std::size_t outFrames) {
  const PolyphaseConverter::Blocks& b = *w.blocks;
  const int taps = b.taps, half = taps / 2, up = w.up, stepWhole = w.stepWhole, stepPhase = w.stepPhase;
  const int period = b.count * kLanes;
  const float* left = w.left + (w.base - half + 1 - w.first);  // the next frame's first input frame
  const float* right = w.right + (w.base - half + 1 - w.first);
  const int64_t last = w.received - half;  // the last frame whose window the input covers, plus one
  int64_t base = w.base;
  int phase = w.phase, at = w.at;
  // On to the next output frame's instant.
  auto stepOne = [&] {
    int step = stepWhole;
    phase += stepPhase;
    if (phase >= up) phase -= up, ++step;
    base += step, left += step, right += step;
    ++at;
  };
  std::size_t made = 0;
  while (made < outFrames && base < last) {
    const int block = at / kLanes, lane = at % kLanes;
    const float* rows = b.rows + std::size_t(block) * std::size_t(b.window) * kLanes;
    const PolyphaseConverter::Block& shape = b.shapes[std::size_t(block)];
    if (Vector && lane == 0 && made + kLanes <= outFrames && base + shape.reach < last) {
      vectorBlock<Vector>(rows, left - shape.from[0], right - shape.from[0], b.window, out + kChannels * made);
      made += kLanes;
      base += shape.advance, left += shape.advance, right += shape.advance;
      phase = shape.nextPhase;
      at += kLanes;
    } else if (Vector) {
      // Part of a block, from this frame on as far as the input and the room allow: the whole
      // block aside, its other frames left there. They read input frames that may not have
      // come yet: the buffers hold a block's reach beyond what is filled.
      int count = 1;
      while (lane + count < kLanes && made + std::size_t(count) < outFrames &&
             base + (shape.from[lane + count] - shape.from[lane]) < last)
        ++count;
      float whole[kChannels * kLanes];
      vectorBlock<Vector>(rows, left - shape.from[lane], right - shape.from[lane], b.window, whole);
      std::copy_n(whole + kChannels * lane, kChannels * count, out + kChannels * made);
      made += std::size_t(count);
      for (int i = 0; i < count; ++i) stepOne();
    } else {
      laneFrame(Lane{rows, lane, shape.from[lane], left, right, taps}, out + kChannels * made);
      ++made;
      stepOne();
    }
    if (at == period) at = 0;
  }
  w.base = base;
  w.phase = phase;
  w.at = at;
  return made;
}

__attribute__((target("avx2,fma"))) std::size_t walkFramesAvx2(Walk& w, float* out, std::size_t outFrames) {
  return walkFrames<1>(w, out, outFrames);
}

__attribute__((target("avx512f,avx2,fma"))) std::size_t walkFramesAvx512(Walk& w, float* out, std::size_t outFrames) {
  return walkFrames<2>(w, out, outFrames);
}

std::size_t walkFramesPortable(Walk& w, float* out, std::size_t outFrames) { return walkFrames<0>(w, out, outFrames); }

}  // namespace

void PolyphaseConverter::useLoop(Loop loop) { gLoop = loop; }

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
std::vector<float> designFilter(int up, int down, int& taps) {
  // Cycles per input frame. Going down, the output's Nyquist frequency is the lower one.
  const double lower = 0.5 * std::min(1.0, double(up) / double(down));
  const double pass = kPassbandEnd * lower, stop = kStopbandBegin * lower;
  const double cutoff = (pass + stop) / 2, width = stop - pass;
  // Kaiser's estimate of the length for the attenuation over the transition band.
  const int least = int(std::ceil((kStopbandDb - 7.95) / (14.36 * width)));
  taps = (least + 1) / 2 * 2;  // even: the centre falls between two taps at phase 0
  const double beta = 0.1102 * (kStopbandDb - 8.7);
  const int half = taps / 2;

  // The prototype at `up` points per input frame, by its distance m / up from the centre.
  const int64_t span = int64_t(up) * half;
  // The window first, in place of its argument, then the sinc times it, in place of the window.
  std::vector<double> prototype(std::size_t(span) + 1);
  for (std::size_t m = 0; m < prototype.size(); ++m) {
    const double r = double(m) / double(span);
    prototype[m] = 1 - r * r;
  }
  kaiserWindow(beta, prototype.data(), prototype.data(), prototype.size());
  // The sinc's sine by rotation from one point to the next.
  const double theta = 2 * kPi * cutoff / up;
  const double stepSin = std::sin(theta), stepCos = std::cos(theta);
  double s = 0, c = 1;
  for (int64_t m = 0; m <= span; ++m) {
    if (m % kRotationRun == 0) s = std::sin(theta * double(m)), c = std::cos(theta * double(m));
    prototype[std::size_t(m)] = (m == 0 ? 1.0 : s / (theta * double(m))) * prototype[std::size_t(m)];
    const double next = s * stepCos + c * stepSin;
    c = c * stepCos - s * stepSin;
    s = next;
  }
  std::vector<float> filter(std::size_t(up) * std::size_t(taps));
  float* table = filter.data();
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

std::shared_ptr<const PolyphaseConverter::Blocks> designBlocks(int up, int down) {
  int taps = 0;
  const std::vector<float> phases = designFilter(up, down, taps);
  auto b = std::make_shared<PolyphaseConverter::Blocks>();
  b->taps = taps;
  b->count = up / std::gcd(up, kLanes);
  b->shapes.resize(std::size_t(b->count));
  int widest = 0;
  for (int block = 0; block < b->count; ++block) {
    PolyphaseConverter::Block& shape = b->shapes[std::size_t(block)];
    const int64_t phase = int64_t(block) * kLanes * down % up;
    for (int lane = 0; lane < kLanes; ++lane) shape.from[lane] = int((phase + int64_t(lane) * down) / up);
    shape.reach = shape.from[kLanes - 1];
    shape.advance = int((phase + int64_t(kLanes) * down) / up);
    shape.nextPhase = int((phase + int64_t(kLanes) * down) % up);
    widest = std::max(widest, shape.reach);
  }
  b->window = (widest + taps + kChains - 1) / kChains * kChains;
  constexpr std::size_t kLineFloats = 64 / sizeof(float);
  b->storage.assign(std::size_t(b->count) * std::size_t(b->window) * kLanes + kLineFloats, 0.0f);
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(b->storage.data()) / sizeof(float) % kLineFloats;
  float* rows = b->storage.data() + (kLineFloats - misaligned) % kLineFloats;
  b->rows = rows;
  // Each block's frames end on its last row: the narrower ones begin with rows of zeros.
  for (int block = 0; block < b->count; ++block) {
    PolyphaseConverter::Block& shape = b->shapes[std::size_t(block)];
    const int pad = b->window - taps - shape.reach;
    float* table = rows + std::size_t(block) * std::size_t(b->window) * kLanes;
    for (int lane = 0; lane < kLanes; ++lane) {
      shape.from[lane] += pad;
      const float* phaseTaps = phases.data() + std::size_t((block * kLanes + lane) % up) * std::size_t(taps);
      for (int t = 0; t < taps; ++t) table[std::size_t(shape.from[lane] + t) * kLanes + std::size_t(lane)] = phaseTaps[t];
    }
  }
  return b;
}

// Designed once per process for each fraction: a seek restarts the window's converter, and a
// new number of voices a new stream.
std::shared_ptr<const PolyphaseConverter::Blocks> blocksFor(int up, int down) {
  struct Designed {
    int up, down;
    std::shared_ptr<const PolyphaseConverter::Blocks> blocks;
  };
  static std::mutex lock;
  static std::vector<Designed> designed;
  std::lock_guard<std::mutex> hold(lock);
  for (const Designed& d : designed) {
    if (d.up == up && d.down == down) return d.blocks;
  }
  designed.push_back({up, down, designBlocks(up, down)});
  return designed.back().blocks;
}

}  // namespace

PolyphaseConverter::PolyphaseConverter(int up, int down)
    : up_(up), down_(down), stepWhole_(down / up), stepPhase_(down % up), blocks_(blocksFor(up, down)) {
  taps_ = blocks_->taps;
  before_ = blocks_->window - taps_;
  restart();
}

PolyphaseConverter::~PolyphaseConverter() = default;

// Before the first frame of a stream the input is silent.
void PolyphaseConverter::restart() {
  const int half = taps_ / 2;
  filled_ = 0;
  inputAt_ = 0;
  appendSilence(std::size_t(half - 1 + before_));
  first_ = -(half - 1 + before_);
  received_ = 0;
  base_ = 0;
  phase_ = 0;
  at_ = 0;
  made_ = 0;
}

std::size_t PolyphaseConverter::makeFrames(float* out, std::size_t outFrames) {
  Walk w{blocks_.get(), sides_[0].data() + inputAt_, sides_[1].data() + inputAt_, first_, received_, base_, phase_,
         at_, up_, stepWhole_, stepPhase_};
  const std::size_t made = gLoop == Loop::Widest && kHaveAvx512 ? walkFramesAvx512(w, out, outFrames)
                           : gLoop != Loop::Portable && kHaveAvx2 ? walkFramesAvx2(w, out, outFrames)
                                                                  : walkFramesPortable(w, out, outFrames);
  base_ = w.base;
  phase_ = w.phase;
  at_ = w.at;
  made_ += int64_t(made);
  // What the next block's rows no longer reach.
  const int64_t keepFrom = base_ - taps_ / 2 + 1 - before_;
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
// Beyond what is filled, a block's reach more is there to read (zeros or older input), for the
// blocks made in part.
float* PolyphaseConverter::room(int side, std::size_t frames) {
  std::vector<float>& v = sides_[side];
  const std::size_t need = filled_ + frames + std::size_t(blocks_->window);
  if (v.size() < need) v.resize(std::max(need, 2 * v.size()));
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

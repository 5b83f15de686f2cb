#include "platform/pc/gf1/gf1_voice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The vector loops are for x86-64 (the web build takes the plain ones).
#if defined(__x86_64__)
#define GF1_VECTOR_LOOPS 1
#include <immintrin.h>
#endif

namespace platform::gf1 {

namespace {

constexpr int kMantissaBits = 8;
constexpr int kMantissaMask = (1 << kMantissaBits) - 1;
constexpr int kGainExponentBias = 16;
constexpr int kPanMute = -1;
constexpr int kInterpolationOne = 256;       // the 8-bit weight of s1 at a whole fraction

// Attenuations in volume units, by pan index; the last one mutes the side.
constexpr std::array<int, kPanPositions> kPanAttenuation = {
    0, 32, 64, 96, 128, 144, 192, 224, 256, 336, 400, 480, 608, 736, 1024, kPanMute};

std::array<float, kVolumeLevels> buildGainTable() {
  std::array<float, kVolumeLevels> table{};
  for (int v = 0; v < kVolumeLevels; ++v) {
    int exponent = v >> kMantissaBits;
    int mantissa = v & kMantissaMask;
    table[v] = float((1.0 + mantissa / 256.0) * std::ldexp(1.0, exponent - kGainExponentBias));
  }
  return table;
}

const std::array<float, kVolumeLevels> kGain = buildGainTable();

float sideGain(int volume, int panIndex) {
  int attenuation = kPanAttenuation[panIndex];
  if (attenuation == kPanMute) return 0.0f;
  return kGain[std::clamp(volume - attenuation, 0, kVolumeLevels - 1)];
}

// 16-bit data: the address counts words inside a 256 KiB bank; the byte address keeps the bank
// bits and doubles the rest.
uint32_t wordByteAddress(uint32_t address) { return (address & 0xC0000) | ((address & 0x1FFFF) << 1); }

int32_t word(const Dram& dram, uint32_t address) {
  uint32_t byte = wordByteAddress(address);
  return int16_t(uint16_t(uint8_t(dram[byte]) | (uint8_t(dram[(byte + 1) & kAddressMask]) << 8)));
}

// The sample at `position` (20.9 fixed point), interpolated with the next byte or word.
template <bool kSixteenBit>
int32_t sampleAt(const Dram& dram, int32_t position) {
  uint32_t address = uint32_t(position >> kFractionBits) & kAddressMask;
  uint32_t next = (address + 1) & kAddressMask;
  int32_t f = (position >> 1) & kMantissaMask;  // top 8 bits of the 9-bit fraction
  // s0 * (256 - f) + s1 * f, with one multiplication.
  if constexpr (kSixteenBit) {
    const int32_t s0 = word(dram, address);
    return (s0 * kInterpolationOne + (word(dram, next) - s0) * f) / kInterpolationOne;
  } else {
    const int32_t s0 = dram[address];
    return s0 * kInterpolationOne + (dram[next] - s0) * f;
  }
}

// A stretch of frames in which every move is plain: frame j plays the sample at
// position + j·delta, at volume + j·volumeDelta when the gains follow a ramp.
struct Stretch {
  int32_t position;
  int32_t delta;
  int volume = 0;
  int volumeDelta = 0;
};

// The two sides' gains: fixed for a stretch, or from the volume frame by frame (kRamp).
struct Sides {
  float left, right;
  int leftPan, rightPan;
};

template <bool kSixteenBit, bool kRamp>
void mixStretchScalar(const Dram& dram, Stretch s, const Sides& sides, float* mix, std::size_t frames) {
  float left = sides.left, right = sides.right;
  for (std::size_t i = 0; i < frames; ++i) {
    if constexpr (kRamp) {
      left = sideGain(s.volume, sides.leftPan);
      right = sideGain(s.volume, sides.rightPan);
      s.volume += s.volumeDelta;
    }
    const float sample = float(sampleAt<kSixteenBit>(dram, s.position));
    mix[2 * i] += sample * left;
    mix[2 * i + 1] += sample * right;
    s.position += s.delta;
  }
}

#if GF1_VECTOR_LOOPS
// sideGain of eight volumes. A gain (1 + m/256) · 2^(e − 16) is a float whose exponent is
// e − 16 and whose mantissa's top eight bits are m, so the table's entry for volume e·256 + m is
// the float with the bits (e·256 + m) << 15 plus the exponent's bias less 16, shifted into
// place: worked out instead of fetched.
__attribute__((target("avx2"))) inline __m256 sideGains8(__m256i volume, int attenuation) {
  if (attenuation == kPanMute) return _mm256_setzero_ps();
  __m256i index = _mm256_sub_epi32(volume, _mm256_set1_epi32(attenuation));
  index = _mm256_min_epi32(_mm256_max_epi32(index, _mm256_setzero_si256()), _mm256_set1_epi32(kVolumeLevels - 1));
  constexpr int kFloatMantissaBits = 23, kFloatBias = 127;
  const __m256i bits = _mm256_add_epi32(_mm256_slli_epi32(index, kFloatMantissaBits - kMantissaBits),
                                        _mm256_set1_epi32((kFloatBias - kGainExponentBias) << kFloatMantissaBits));
  return _mm256_castsi256_ps(bits);
}

// Eight frames at a time, four in each 128-bit half. A frame steps at most kWindowStep, so the
// bytes that four frames read (each its byte and the next) lie inside the 16 bytes from the
// lowest of their addresses: one load per half, and a byte shuffle puts each frame's two bytes
// into the high halves of its two 16-bit words, where an arithmetic shift extends their signs.
// A multiply-add of the 16-bit pairs then gives s0·(256 − f) + s1·f exactly as the integers do,
// and the float products and sums are those of the scalar loop, element by element (no fused
// multiply-add). The caller makes sure the 16 bytes from every address lie inside the memory.
constexpr int32_t kWindowStep = 4 << kFractionBits;
constexpr uint32_t kWindowBytes = 16;
constexpr std::size_t kBlock = 8;

// Adds the eight frames at `position` (their gains `left`, `right`) to mix[0..15], or to those
// of its floats whose lanes in `first` and `second` are set (kPart).
template <bool kPart = false>
__attribute__((target("avx2"))) inline void mixBlock8(const int8_t* dram, __m256i position, __m256 left, __m256 right,
                                                      float* mix, __m256i first, __m256i second) {
  const __m256i address = _mm256_and_si256(_mm256_srai_epi32(position, kFractionBits), _mm256_set1_epi32(int32_t(kAddressMask)));
  // Each half's lowest address: its first frame's going up, its last one's going down.
  const __m256i lowest = _mm256_min_epi32(_mm256_shuffle_epi32(address, 0x00), _mm256_shuffle_epi32(address, 0xFF));
  const uint32_t low = uint32_t(_mm256_cvtsi256_si32(lowest));
  const uint32_t high = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(lowest, 1)));
  const __m256i window =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(dram + high), reinterpret_cast<const __m128i*>(dram + low));
  // The shuffle control of a frame at offset o in its window: bytes (none, o, none, o + 1).
  const __m256i control = _mm256_add_epi32(_mm256_set1_epi32(0x01800080),
                                           _mm256_mullo_epi32(_mm256_sub_epi32(address, lowest), _mm256_set1_epi32(0x01000100)));
  const __m256i pairs = _mm256_srai_epi16(_mm256_shuffle_epi8(window, control), 8);
  const __m256i f = _mm256_and_si256(_mm256_srai_epi32(position, 1), _mm256_set1_epi32(kMantissaMask));
  const __m256i weights = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(_mm256_set1_epi32(kInterpolationOne), f));
  const __m256 sample = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, weights));
  const __m256 l = _mm256_mul_ps(sample, left), r = _mm256_mul_ps(sample, right);
  const __m256 lo = _mm256_unpacklo_ps(l, r), hi = _mm256_unpackhi_ps(l, r);
  if constexpr (kPart) {
    _mm256_maskstore_ps(mix, first, _mm256_add_ps(_mm256_maskload_ps(mix, first), _mm256_permute2f128_ps(lo, hi, 0x20)));
    _mm256_maskstore_ps(mix + 8, second,
                        _mm256_add_ps(_mm256_maskload_ps(mix + 8, second), _mm256_permute2f128_ps(lo, hi, 0x31)));
  } else {
    _mm256_storeu_ps(mix, _mm256_add_ps(_mm256_loadu_ps(mix), _mm256_permute2f128_ps(lo, hi, 0x20)));
    _mm256_storeu_ps(mix + 8, _mm256_add_ps(_mm256_loadu_ps(mix + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
  }
}

// All `frames` frames: whole blocks, then the last few through a block whose extra lanes repeat
// the last frame and are masked out of the loads and stores.
template <bool kRamp>
__attribute__((target("avx2"))) void mixStretchAvx2(const Dram& dram, Stretch s, const Sides& sides, float* mix,
                                                    std::size_t frames) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int leftAttenuation = kPanAttenuation[sides.leftPan], rightAttenuation = kPanAttenuation[sides.rightPan];
  const __m256i delta = _mm256_set1_epi32(s.delta), volumeDelta = _mm256_set1_epi32(s.volumeDelta);
  const __m256i step = _mm256_set1_epi32(int32_t(kBlock) * s.delta);
  const __m256i volumeStep = _mm256_set1_epi32(int32_t(kBlock) * s.volumeDelta);
  __m256i position = _mm256_add_epi32(_mm256_set1_epi32(s.position), _mm256_mullo_epi32(lane, delta));
  __m256i volume = _mm256_add_epi32(_mm256_set1_epi32(s.volume), _mm256_mullo_epi32(lane, volumeDelta));
  __m256 left = _mm256_set1_ps(sides.left), right = _mm256_set1_ps(sides.right);
  const std::size_t whole = frames & ~(kBlock - 1);
  for (std::size_t i = 0; i < whole; i += kBlock) {
    if constexpr (kRamp) {
      left = sideGains8(volume, leftAttenuation);
      right = sideGains8(volume, rightAttenuation);
      volume = _mm256_add_epi32(volume, volumeStep);
    }
    mixBlock8(dram.data(), position, left, right, mix + 2 * i, lane, lane);
    position = _mm256_add_epi32(position, step);
  }
  const std::size_t rest = frames - whole;
  if (rest == 0) return;
  // Lanes past the last frame play it again, so that their addresses stay inside the
  // stretch's, and are left out of the sums.
  const __m256i last = _mm256_set1_epi32(int32_t(rest - 1));
  const __m256i beyond = _mm256_max_epi32(_mm256_sub_epi32(lane, last), _mm256_setzero_si256());
  position = _mm256_sub_epi32(position, _mm256_mullo_epi32(beyond, delta));
  if constexpr (kRamp) {
    volume = _mm256_sub_epi32(volume, _mm256_mullo_epi32(beyond, volumeDelta));
    left = sideGains8(volume, leftAttenuation);
    right = sideGains8(volume, rightAttenuation);
  }
  // Float k of the block belongs to frame k / 2.
  const __m256i floats = _mm256_set1_epi32(int32_t(2 * rest));
  const __m256i first = _mm256_cmpgt_epi32(floats, lane);
  const __m256i second = _mm256_cmpgt_epi32(floats, _mm256_add_epi32(lane, _mm256_set1_epi32(8)));
  mixBlock8<true>(dram.data(), position, left, right, mix + 2 * whole, first, second);
}

const bool kHaveAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
constexpr std::size_t kShortestVectorStretch = 4;  // below it, the block's set-up costs more than it saves

// The byte address a position reads from (its next byte follows it).
uint32_t byteAddress(int32_t position) { return uint32_t(position >> kFractionBits) & kAddressMask; }
#endif

template <bool kSixteenBit, bool kRamp>
void mixStretch(const Dram& dram, Stretch s, const Sides& sides, float* mix, std::size_t frames) {
#if GF1_VECTOR_LOOPS
  if constexpr (!kSixteenBit) {
    // A moving stretch stays inside the 29 bits, so its addresses run from the first to the
    // last; a still one reads one address.
    const uint32_t last = kDramBytes - kWindowBytes;
    if (kHaveAvx2 && frames >= kShortestVectorStretch && std::abs(s.delta) <= kWindowStep && byteAddress(s.position) <= last &&
        byteAddress(s.position + s.delta * int32_t(frames - 1)) <= last) {
      mixStretchAvx2<kRamp>(dram, s, sides, mix, frames);
      return;
    }
  }
#endif
  mixStretchScalar<kSixteenBit, kRamp>(dram, s, sides, mix, frames);
}

// How many of the next `most` steps of the wave only add (or subtract) its increment: none of
// them reaches a limit, and the position stays inside its 29 bits, so the mask changes nothing.
std::size_t plainSteps(const Stepper& wave, int32_t increment, std::size_t most) {
  if (!wave.moving()) return most;
  const bool down = wave.bits & control::kDown;
  if (down ? (wave.start < 0 || wave.value > kPositionMask) : (wave.value < 0 || wave.end > kPositionMask)) return 0;
  const int32_t room = down ? wave.value - wave.start : wave.end - wave.value;
  if (room < 0) return 0;
  if (increment == 0) return most;
  return std::min<std::size_t>(most, std::size_t(room / increment));
}

// The same for the volume ramp, which has no mask.
std::size_t plainRampSteps(const Stepper& volume, int32_t increment, std::size_t most) {
  const int32_t room = (volume.bits & control::kDown) ? volume.value - volume.start : volume.end - volume.value;
  if (room < 0) return 0;
  if (increment == 0) return most;
  return std::min<std::size_t>(most, std::size_t(room / increment));
}

int32_t stepOf(const Stepper& s, int32_t increment) {
  return !s.moving() ? 0 : (s.bits & control::kDown) ? -increment : increment;
}

void mixFrame(float* mix, float sample, float left, float right) {
  mix[0] += sample * left;
  mix[1] += sample * right;
}

// With the volume still, the gains hold, and the wave moves by the same increment every frame
// until it nears a limit; the step that may reach one is taken in full.
template <bool kSixteenBit>
void playAtVolume(Voice& v, const Dram& dram, const Sides& sides, float* mix, std::size_t frames) {
  const int32_t increment = v.frequency >> 1;  // as advanceWave steps
  for (std::size_t i = 0; i < frames;) {
    const std::size_t run = plainSteps(v.wave, increment, frames - i);
    const int32_t delta = stepOf(v.wave, increment);
    mixStretch<kSixteenBit, false>(dram, {v.wave.value, delta}, sides, mix + 2 * i, run);
    v.wave.value += delta * int32_t(run);
    i += run;
    if (i == frames) break;
    mixFrame(mix + 2 * i, float(sampleAt<kSixteenBit>(dram, v.wave.value)), sides.left, sides.right);
    v.advanceWave();
    ++i;
  }
}

// A moving voice. A slow ramp (a step every 8, 64 or 512 frames) holds the volume for stretches
// that play as a still volume does; a ramp that steps every frame moves its gains frame by
// frame, in stretches that end where the wave or the ramp may reach a limit.
template <bool kSixteenBit>
__attribute__((noinline)) void renderMoving(Voice& v, const Dram& dram, float* mix, std::size_t frames) {
  Sides sides{0.0f, 0.0f, v.pan & (kPanPositions - 1), kPanPositions - 1 - (v.pan & (kPanPositions - 1))};
  const int32_t increment = v.frequency >> 1;
  const int32_t rampIncrement = v.rampRate & kRampStepMask;
  for (std::size_t i = 0; i < frames;) {
    const std::size_t rest = frames - i;
    const bool ramping = v.volume.moving();
    if (!ramping || v.rampCountdown > 1 || v.rampPeriod() > 1) {
      const std::size_t hold = ramping ? std::min(rest, std::size_t(v.rampCountdown)) : rest;
      sides.left = sideGain(v.volume.value, sides.leftPan);
      sides.right = sideGain(v.volume.value, sides.rightPan);
      playAtVolume<kSixteenBit>(v, dram, sides, mix + 2 * i, hold);
      i += hold;
      if (ramping && (v.rampCountdown -= int(hold)) <= 0) v.stepRamp();
      continue;
    }
    const std::size_t run = std::min(plainSteps(v.wave, increment, rest), plainRampSteps(v.volume, rampIncrement, rest));
    const Stretch s{v.wave.value, stepOf(v.wave, increment), v.volume.value, stepOf(v.volume, rampIncrement)};
    mixStretch<kSixteenBit, true>(dram, s, sides, mix + 2 * i, run);
    v.wave.value += s.delta * int32_t(run);
    v.volume.value += s.volumeDelta * int32_t(run);
    i += run;
    if (i == frames) break;
    mixFrame(mix + 2 * i, float(sampleAt<kSixteenBit>(dram, v.wave.value)), sideGain(v.volume.value, sides.leftPan),
             sideGain(v.volume.value, sides.rightPan));
    v.advanceOneFrame();
    ++i;
  }
}

__attribute__((noinline)) void renderStill(const Voice& v, int32_t value, float* mix, std::size_t frames) {
  const int leftPan = v.pan & (kPanPositions - 1);
  const float sample = float(value);
  const float left = sample * sideGain(v.volume.value, leftPan);
  const float right = sample * sideGain(v.volume.value, kPanPositions - 1 - leftPan);
  if (left == 0.0f && right == 0.0f) return;
  std::size_t i = 0;
#if GF1_VECTOR_LOOPS
  // Two frames to a register.
  const __m128 pair = _mm_setr_ps(left, right, left, right);
  for (; i + 2 <= frames; i += 2) _mm_storeu_ps(mix + 2 * i, _mm_add_ps(_mm_loadu_ps(mix + 2 * i), pair));
#endif
  for (; i < frames; ++i) {
    mix[2 * i] += left;
    mix[2 * i + 1] += right;
  }
}

}  // namespace

float volumeGain(int volume) { return kGain[std::clamp(volume, 0, kVolumeLevels - 1)]; }

int panAttenuation(int index) { return kPanAttenuation[std::clamp(index, 0, kPanPositions - 1)]; }

int32_t Voice::interpolatedSample(const Dram& dram) const {
  return sixteenBit() ? sampleAt<true>(dram, wave.value) : sampleAt<false>(dram, wave.value);
}

void Voice::render(const Dram& dram, float* mix, std::size_t frames) {
  if (!wave.moving() && !volume.moving()) {
    // Nothing moves: the voice adds the same value to every frame (a stopped voice still plays
    // its sample at its volume). Most of the 20 voices are like this most of the time, most of
    // them resting on a zero byte: their zeros would leave every sum as it is (the mix starts
    // at +0 and so never holds -0), so they are not added at all, at the cost of a few
    // instructions a call.
    const int32_t value = interpolatedSample(dram);
    if (value != 0) renderStill(*this, value, mix, frames);
    return;
  }
  // The data width holds for the whole call (nothing else changes the voice mid-render).
  sixteenBit() ? renderMoving<true>(*this, dram, mix, frames) : renderMoving<false>(*this, dram, mix, frames);
}

}  // namespace platform::gf1

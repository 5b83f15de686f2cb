#include "platform/pc/gf1/gf1_voice.h"

#include <algorithm>
#include <cmath>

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

// While the ramp moves the gains change from frame to frame: every frame takes the full step.
template <bool kSixteenBit>
void renderRamping(Voice& v, const Dram& dram, float* mix, std::size_t frames) {
  const int leftPan = v.pan & (kPanPositions - 1);
  const int rightPan = kPanPositions - 1 - leftPan;
  for (std::size_t i = 0; i < frames; ++i) {
    const float left = sideGain(v.volume.value, leftPan), right = sideGain(v.volume.value, rightPan);
    const float sample = float(sampleAt<kSixteenBit>(dram, v.wave.value));
    mix[2 * i] += sample * left;
    mix[2 * i + 1] += sample * right;
    v.advanceOneFrame();
  }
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

// With the volume still, the gains hold for the whole call, and the wave moves by the same
// increment every frame until it nears a limit; the step that may reach one is taken in full.
template <bool kSixteenBit>
void renderSteady(Voice& v, const Dram& dram, float* mix, std::size_t frames) {
  const int leftPan = v.pan & (kPanPositions - 1);
  const float left = sideGain(v.volume.value, leftPan), right = sideGain(v.volume.value, kPanPositions - 1 - leftPan);
  const int32_t increment = v.frequency >> 1;  // as advanceOneFrame steps
  for (std::size_t i = 0; i < frames;) {
    const std::size_t run = plainSteps(v.wave, increment, frames - i);
    const int32_t delta = !v.wave.moving() ? 0 : (v.wave.bits & control::kDown) ? -increment : increment;
    int32_t position = v.wave.value;
    for (const std::size_t end = i + run; i < end; ++i) {
      const float sample = float(sampleAt<kSixteenBit>(dram, position));
      mix[2 * i] += sample * left;
      mix[2 * i + 1] += sample * right;
      position += delta;
    }
    v.wave.value = position;
    if (i == frames) break;
    const float sample = float(sampleAt<kSixteenBit>(dram, v.wave.value));
    mix[2 * i] += sample * left;
    mix[2 * i + 1] += sample * right;
    v.advanceOneFrame();
    ++i;
  }
}

}  // namespace

float volumeGain(int volume) { return kGain[std::clamp(volume, 0, kVolumeLevels - 1)]; }

int panAttenuation(int index) { return kPanAttenuation[std::clamp(index, 0, kPanPositions - 1)]; }

int32_t Voice::interpolatedSample(const Dram& dram) const {
  return sixteenBit() ? sampleAt<true>(dram, wave.value) : sampleAt<false>(dram, wave.value);
}

void Voice::render(const Dram& dram, float* mix, std::size_t frames) {
  int leftPan = pan & (kPanPositions - 1);
  int rightPan = kPanPositions - 1 - leftPan;
  if (!wave.moving() && !volume.moving()) {
    // Nothing moves: the voice adds the same value to every frame (a stopped voice still plays
    // its sample at its volume). Most of the 20 voices are like this most of the time, most of
    // them resting on a zero byte: their zeros would leave every sum as it is (the mix starts
    // at +0 and so never holds -0), so they are not added at all.
    float sample = float(interpolatedSample(dram));
    float left = sample * sideGain(volume.value, leftPan), right = sample * sideGain(volume.value, rightPan);
    if (left == 0.0f && right == 0.0f) return;
    for (std::size_t i = 0; i < frames; ++i) {
      mix[2 * i] += left;
      mix[2 * i + 1] += right;
    }
    return;
  }
  // The data width and whether the ramp moves hold for the whole call (nothing else changes the
  // volume mid-render): each combination has a loop of its own.
  if (volume.moving()) {
    sixteenBit() ? renderRamping<true>(*this, dram, mix, frames) : renderRamping<false>(*this, dram, mix, frames);
  } else {
    sixteenBit() ? renderSteady<true>(*this, dram, mix, frames) : renderSteady<false>(*this, dram, mix, frames);
  }
}

}  // namespace platform::gf1

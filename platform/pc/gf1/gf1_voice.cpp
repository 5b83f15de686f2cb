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
constexpr int32_t kRampStepMask = 0x3F;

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

}  // namespace

float volumeGain(int volume) { return kGain[std::clamp(volume, 0, kVolumeLevels - 1)]; }

int panAttenuation(int index) { return kPanAttenuation[std::clamp(index, 0, kPanPositions - 1)]; }

int32_t Voice::interpolatedSample(const Dram& dram) const {
  uint32_t address = uint32_t(wave.value >> kFractionBits) & kAddressMask;
  uint32_t next = (address + 1) & kAddressMask;
  int32_t f = (wave.value >> 1) & kMantissaMask;  // top 8 bits of the 9-bit fraction
  if (sixteenBit()) {
    return (word(dram, address) * (kInterpolationOne - f) + word(dram, next) * f) / kInterpolationOne;
  }
  return dram[address] * (kInterpolationOne - f) + dram[next] * f;
}

void Voice::advanceOneFrame() {
  if (wave.moving()) {
    wave.step(frequency >> 1);  // bit 0 is ignored: the increment is in 1/512 bytes
    wave.value &= kPositionMask;
  }
  if (volume.moving() && --rampCountdown <= 0) {
    volume.step(rampRate & kRampStepMask);
    restartRampClock();
  }
}

void Voice::render(const Dram& dram, float* mix, std::size_t frames) {
  int leftPan = pan & (kPanPositions - 1);
  int rightPan = kPanPositions - 1 - leftPan;
  if (!wave.moving() && !volume.moving()) {
    // Nothing moves: the voice adds the same value to every frame (a stopped voice still plays
    // its sample at its volume). Most of the 20 voices are like this most of the time.
    float sample = float(interpolatedSample(dram));
    float left = sample * sideGain(volume.value, leftPan), right = sample * sideGain(volume.value, rightPan);
    for (std::size_t i = 0; i < frames; ++i) {
      mix[2 * i] += left;
      mix[2 * i + 1] += right;
    }
    return;
  }
  // The gains change only while the ramp moves (nothing else changes the volume mid-render).
  bool ramping = volume.moving();
  float left = sideGain(volume.value, leftPan), right = sideGain(volume.value, rightPan);
  for (std::size_t i = 0; i < frames; ++i) {
    if (ramping) {
      left = sideGain(volume.value, leftPan);
      right = sideGain(volume.value, rightPan);
    }
    float sample = float(interpolatedSample(dram));
    mix[2 * i] += sample * left;
    mix[2 * i + 1] += sample * right;
    advanceOneFrame();
  }
}

}  // namespace platform::gf1

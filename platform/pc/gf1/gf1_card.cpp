#include "platform/pc/gf1/gf1_card.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// The output stage's vector loop is for x86-64 (the web build takes the plain one).
#if defined(__x86_64__)
#define GF1_VECTOR_LOOPS 1
#include <immintrin.h>
#endif

namespace platform {

using namespace gf1;

namespace {

// Port offsets from the base. The card decodes A8 and A3..A0 once A7..A4 match its base.
constexpr uint16_t kDecodeMask = 0x10F;
constexpr uint16_t kMixControl = 0x000;
constexpr uint16_t kIrqStatus = 0x006;
constexpr uint16_t kVoiceSelect = 0x102;
constexpr uint16_t kRegisterSelect = 0x103;
constexpr uint16_t kDataLow = 0x104;
constexpr uint16_t kDataHigh = 0x105;
constexpr uint16_t kDramData = 0x107;

// Register numbers; a read uses the number | 0x80.
namespace reg {
constexpr uint8_t kVoiceControl = 0x00;
constexpr uint8_t kFrequency = 0x01;
constexpr uint8_t kLoopStartHigh = 0x02;
constexpr uint8_t kLoopStartLow = 0x03;
constexpr uint8_t kEndHigh = 0x04;
constexpr uint8_t kEndLow = 0x05;
constexpr uint8_t kRampRate = 0x06;
constexpr uint8_t kRampStart = 0x07;
constexpr uint8_t kRampEnd = 0x08;
constexpr uint8_t kVolume = 0x09;
constexpr uint8_t kCurrentHigh = 0x0A;
constexpr uint8_t kCurrentLow = 0x0B;
constexpr uint8_t kPan = 0x0C;
constexpr uint8_t kRampControl = 0x0D;
constexpr uint8_t kActiveVoices = 0x0E;
constexpr uint8_t kIrqSource = 0x0F;
constexpr uint8_t kDmaControl = 0x41;
constexpr uint8_t kDramAddressLow = 0x43;
constexpr uint8_t kDramAddressHigh = 0x44;
constexpr uint8_t kTimerControl = 0x45;
constexpr uint8_t kSamplingControl = 0x49;
constexpr uint8_t kReset = 0x4C;
constexpr uint8_t kReadFlag = 0x80;
}  // namespace reg

// 16-bit registers take the latched low byte with the committing high byte; the others are
// the high byte alone.
bool isWordRegister(uint8_t r) {
  switch (r) {
    case reg::kFrequency: case reg::kLoopStartHigh: case reg::kLoopStartLow: case reg::kEndHigh:
    case reg::kEndLow: case reg::kVolume: case reg::kCurrentHigh: case reg::kCurrentLow:
    case reg::kDramAddressLow:
      return true;
    default:
      return false;
  }
}

constexpr uint8_t kResetRun = 0x01;
constexpr uint8_t kResetDacEnable = 0x02;
constexpr uint8_t kMixLineOutOff = 0x02;
constexpr uint8_t kMixPowerOn = 0x03;           // line in and line out off
constexpr uint8_t kActiveVoicesHighBits = 0xC0;
constexpr uint8_t kVoiceNumberMask = 0x1F;
constexpr uint8_t kIrqSourceNoWave = 0x80;      // IRQ source bits are active low
constexpr uint8_t kIrqSourceNoVolume = 0x40;
constexpr uint8_t kIrqSourceIdle = 0xE0;
constexpr uint8_t kIrqStatusWave = 0x20;
constexpr uint8_t kIrqStatusVolume = 0x40;
constexpr uint8_t kDmaIrqPending = 0x40;
constexpr uint8_t kUnmappedRead = 0xFF;

// Address registers: high holds A19..A7 in bits 12..0, low A6..A0 in bits 15..9 and the
// fraction below (the loop limits keep only its top four bits).
constexpr int32_t kHighMask = 0x1FFF;
constexpr int kHighShift = 16;
constexpr int32_t kLimitLowMask = 0xFFE0;
constexpr int32_t kCurrentLowMask = 0xFFFF;
constexpr int kVolumeShift = 4;                 // the volume sits in bits 15..4

constexpr double kOutputFadeSeconds = 0.004;
constexpr double kCouplingHz = 5.0;             // the output capacitor's corner
constexpr float kDenormalFloor = 1e-20f;
constexpr float kFullScale = 32768.0f;
constexpr std::size_t kChunkFrames = 1024;

int32_t setHigh(int32_t address, uint16_t value) { return (address & 0xFFFF) | ((value & kHighMask) << kHighShift); }
int32_t setLow(int32_t address, uint16_t value, int32_t mask) { return (address & ~0xFFFF) | (value & mask); }
uint16_t high(int32_t address) { return uint16_t((address >> kHighShift) & kHighMask); }

// A control write: the chip owns the IRQ pending bit; it survives only while the IRQ stays enabled.
uint8_t controlWrite(uint8_t old, uint8_t value) {
  uint8_t pending = (value & control::kIrqEnable) ? (old & control::kIrqPending) : 0;
  return uint8_t((value & ~control::kIrqPending) | pending);
}

}  // namespace

Gf1Card::Gf1Card(EmuTime powerOn)
    : dram_(static_cast<Dram*>(std::calloc(1, sizeof(Dram)))), mixControl_(kMixPowerOn), lastAdvance_(powerOn) {
  if (!dram_) throw std::bad_alloc();
  reset();
}

void Gf1Card::mapAt(PortBus& bus, uint16_t base) {
  for (const PortRange& r : kPortRanges) bus.map(uint16_t(base + r.first), uint16_t(base + r.last), this);
}

bool Gf1Card::outputOn() const {
  return (resetRegister_ & (kResetRun | kResetDacEnable)) == (kResetRun | kResetDacEnable) &&
         !(mixControl_ & kMixLineOutOff);
}

void Gf1Card::reset() {
  for (Voice& v : voices_) {
    v.wave.bits = control::kHalted;
    v.volume.bits = control::kHalted;
    v.volume.value = 0;
  }
  setActiveVoices(kMinActiveVoices);
}

void Gf1Card::setActiveVoices(int count) {
  count = std::clamp(count, kMinActiveVoices, kVoices);
  // The fraction of a frame already elapsed carries over at the new rate.
  frameRemainder_ = frameRemainder_ * count / activeVoices_;
  activeVoices_ = count;
  fadeStep_ = float(1.0 / (kOutputFadeSeconds * frameRate()));
  couplingPole_ = float(1.0 - 2.0 * 3.14159265358979 * kCouplingHz / frameRate());
}

uint8_t Gf1Card::in8(uint16_t port) {
  catchUp();
  switch (port & kDecodeMask) {
    case kIrqStatus: return irqStatus();
    case kVoiceSelect: return selectedVoice_;
    case kRegisterSelect: return selectedRegister_;
    case kDataLow: return uint8_t(readRegister(selectedRegister_, false));
    case kDataHigh: return uint8_t(readRegister(selectedRegister_, true) >> 8);
    case kDramData: return uint8_t((*dram_)[dramAddress_ & kAddressMask]);
    default: return kUnmappedRead;  // mix control is write-only
  }
}

void Gf1Card::out8(uint16_t port, uint8_t value) {
  catchUp();
  switch (port & kDecodeMask) {
    case kMixControl: mixControl_ = value; break;
    case kVoiceSelect: selectedVoice_ = value & kVoiceNumberMask; break;
    case kRegisterSelect: selectedRegister_ = value; break;
    case kDataLow: dataLow_ = value; break;
    case kDataHigh: writeDataHigh(value); break;
    case kDramData: (*dram_)[dramAddress_ & kAddressMask] = int8_t(value); break;
    default: break;
  }
}

// The clock stands still within one access, so the second byte's catch-up would find nothing
// to render: one is enough.
void Gf1Card::out16(uint16_t port, uint16_t value) {
  if ((port & kDecodeMask) != kDataLow) return PortDevice::out16(port, value);
  catchUp();
  dataLow_ = uint8_t(value);
  writeDataHigh(uint8_t(value >> 8));
}

void Gf1Card::writeDataHigh(uint8_t value) {
  writeRegister(selectedRegister_, isWordRegister(selectedRegister_) ? uint16_t(value << 8 | dataLow_) : value);
}

void Gf1Card::writeRegister(uint8_t r, uint16_t value) {
  switch (r) {
    case reg::kActiveVoices: setActiveVoices((value & kVoiceNumberMask) + 1); return;
    case reg::kDmaControl: dmaControl_ = uint8_t(value); return;
    case reg::kDramAddressLow: dramAddress_ = (dramAddress_ & 0xF0000) | value; return;
    case reg::kDramAddressHigh: dramAddress_ = (dramAddress_ & 0xFFFF) | ((value & 0x0F) << 16); return;
    case reg::kTimerControl: timerControl_ = uint8_t(value); return;
    case reg::kSamplingControl: samplingControl_ = uint8_t(value); return;
    case reg::kReset:
      resetRegister_ = uint8_t(value);
      if (!(value & kResetRun)) reset();
      return;
    default:
      if (r < reg::kActiveVoices) writeVoiceRegister(voices_[selectedVoice_], r, value);
      return;
  }
}

void Gf1Card::writeVoiceRegister(Voice& v, uint8_t r, uint16_t value) {
  switch (r) {
    case reg::kVoiceControl: v.wave.bits = controlWrite(v.wave.bits, uint8_t(value)); break;
    case reg::kFrequency: v.frequency = value; break;
    case reg::kLoopStartHigh: v.wave.start = setHigh(v.wave.start, value); break;
    case reg::kLoopStartLow: v.wave.start = setLow(v.wave.start, value, kLimitLowMask); break;
    case reg::kEndHigh: v.wave.end = setHigh(v.wave.end, value); break;
    case reg::kEndLow: v.wave.end = setLow(v.wave.end, value, kLimitLowMask); break;
    case reg::kRampRate: v.rampRate = uint8_t(value); break;
    case reg::kRampStart: v.volume.start = (value & 0xFF) << kVolumeShift; break;
    case reg::kRampEnd: v.volume.end = (value & 0xFF) << kVolumeShift; break;
    case reg::kVolume: v.volume.value = value >> kVolumeShift; break;
    case reg::kCurrentHigh: v.wave.value = setHigh(v.wave.value, value); break;
    case reg::kCurrentLow: v.wave.value = setLow(v.wave.value, value, kCurrentLowMask); break;
    case reg::kPan: v.pan = value & (kPanPositions - 1); break;
    case reg::kRampControl:
      v.volume.bits = controlWrite(v.volume.bits, uint8_t(value));
      v.restartRampClock();
      break;
    default: break;
  }
}

// Values as they appear on the data ports: 8-bit registers in the high byte.
uint16_t Gf1Card::readRegister(uint8_t r, bool clearing) {
  uint16_t value;
  switch (r) {
    case reg::kReadFlag | reg::kActiveVoices: value = kActiveVoicesHighBits | (activeVoices_ - 1); break;
    case reg::kReadFlag | reg::kIrqSource: value = irqSource(clearing); break;
    case reg::kDmaControl:
      value = dmaControl_ & ~kDmaIrqPending;  // no DMA: nothing is ever pending
      break;
    case reg::kSamplingControl: value = samplingControl_ & ~kDmaIrqPending; break;
    case reg::kDramAddressLow: return uint16_t(dramAddress_);
    case reg::kDramAddressHigh: value = uint8_t(dramAddress_ >> 16); break;
    case reg::kTimerControl: value = timerControl_; break;
    case reg::kReset: value = resetRegister_; break;
    default:
      if (r < reg::kReadFlag || r >= (reg::kReadFlag | reg::kActiveVoices)) return 0;
      return readVoiceRegister(voices_[selectedVoice_], uint8_t(r & ~reg::kReadFlag));
  }
  return uint16_t(value << 8);
}

uint16_t Gf1Card::readVoiceRegister(const Voice& v, uint8_t r) const {
  switch (r) {
    case reg::kVoiceControl: return uint16_t(v.wave.bits << 8);
    case reg::kFrequency: return v.frequency;
    case reg::kLoopStartHigh: return high(v.wave.start);
    case reg::kLoopStartLow: return uint16_t(v.wave.start & kLimitLowMask);
    case reg::kEndHigh: return high(v.wave.end);
    case reg::kEndLow: return uint16_t(v.wave.end & kLimitLowMask);
    case reg::kRampRate: return uint16_t(v.rampRate << 8);
    case reg::kRampStart: return uint16_t((v.volume.start >> kVolumeShift) << 8);
    case reg::kRampEnd: return uint16_t((v.volume.end >> kVolumeShift) << 8);
    case reg::kVolume: return uint16_t(std::clamp(v.volume.value, 0, kVolumeLevels - 1) << kVolumeShift);
    case reg::kCurrentHigh: return high(v.wave.value);
    case reg::kCurrentLow: return uint16_t(v.wave.value & kCurrentLowMask);
    case reg::kPan: return uint16_t(v.pan << 8);
    case reg::kRampControl: return uint16_t(v.volume.bits << 8);
    default: return 0;
  }
}

// The lowest voice with an IRQ pending, its wave and volume bits active low; the read that
// reports a voice clears what it reported.
uint8_t Gf1Card::irqSource(bool clearing) {
  for (int i = 0; i < kVoices; ++i) {
    Voice& v = voices_[i];
    bool wave = v.wave.bits & control::kIrqPending;
    bool volume = v.volume.bits & control::kIrqPending;
    if (!wave && !volume) continue;
    if (clearing) {
      v.wave.bits &= ~control::kIrqPending;
      v.volume.bits &= ~control::kIrqPending;
    }
    return uint8_t(0x20 | (wave ? 0 : kIrqSourceNoWave) | (volume ? 0 : kIrqSourceNoVolume) | i);
  }
  return kIrqSourceIdle;
}

uint8_t Gf1Card::irqStatus() const {
  uint8_t status = 0;
  for (const Voice& v : voices_) {
    if (v.wave.bits & control::kIrqPending) status |= kIrqStatusWave;
    if (v.volume.bits & control::kIrqPending) status |= kIrqStatusVolume;
  }
  return status;
}

void Gf1Card::mixVoices(std::size_t frames) {
  mix_.assign(2 * frames, 0.0f);
  if (resetRegister_ & kResetRun) {
    for (int i = 0; i < activeVoices_; ++i) voices_[i].render(*dram_, mix_.data(), frames);
  }
  framesRendered_ += int64_t(frames);
}

void Gf1Card::renderMix(float* stereo, std::size_t frames) {
  mixVoices(frames);
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    stereo[i] = std::min(std::max(mix_[i], -kFullScale), kFullScale - 1) / kFullScale;
  }
}

// The saturation, the coupling filter and the fade in one pass; on x86-64 with both sides of a
// frame side by side in one vector register (the filter is a recurrence from frame to frame, so
// the two sides are all there is to do at once). Each side's filter is y = (x - x₋₁) + pole·y₋₁,
// a result below kDenormalFloor in magnitude kept as zero. The saturation is renderMix's; its
// division by full scale, a power of two, is the multiplication by its inverse.
void Gf1Card::render(float* stereo, std::size_t frames) {
  mixVoices(frames);
  const float target = outputOn() ? 1.0f : 0.0f;
  const float step = fadeStep_, pole = couplingPole_;
  float gain = outputGain_;
  std::size_t i = 0;
#if GF1_VECTOR_LOOPS
  const __m128 lowest = _mm_set1_ps(-kFullScale), highest = _mm_set1_ps(kFullScale - 1);
  const __m128 toUnit = _mm_set1_ps(1.0f / kFullScale);
  const __m128 poles = _mm_set1_ps(pole), floor = _mm_set1_ps(kDenormalFloor);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  __m128 lastIn = _mm_setr_ps(dcBlock_[0].lastIn, dcBlock_[1].lastIn, 0.0f, 0.0f);
  __m128 lastOut = _mm_setr_ps(dcBlock_[0].lastOut, dcBlock_[1].lastOut, 0.0f, 0.0f);
  // pole·y₋₁ for the next frame. Zeroing a result and then multiplying it by the pole gives the
  // same +0 as zeroing the product, which takes the test off the path from frame to frame.
  __m128 feedback = _mm_mul_ps(poles, lastOut);
  auto filter = [&](std::size_t i) {
    __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&mix_[2 * i])));
    x = _mm_mul_ps(_mm_min_ps(_mm_max_ps(x, lowest), highest), toUnit);
    const __m128 y = _mm_add_ps(_mm_sub_ps(x, lastIn), feedback);
    lastIn = x;
    const __m128 kept = _mm_cmpnlt_ps(_mm_and_ps(y, magnitude), floor);
    feedback = _mm_and_ps(_mm_mul_ps(poles, y), kept);
    lastOut = _mm_and_ps(y, kept);
    return lastOut;
  };
  for (; i < frames && gain != target; ++i) {  // fading in or out
    if (gain < target) gain = std::min(target, gain + step);
    if (gain > target) gain = std::max(target, gain - step);
    _mm_storel_pi(reinterpret_cast<__m64*>(&stereo[2 * i]), _mm_mul_ps(filter(i), _mm_set1_ps(gain)));
  }
  const __m128 gains = _mm_set1_ps(gain);
  for (; i < frames; ++i) _mm_storel_pi(reinterpret_cast<__m64*>(&stereo[2 * i]), _mm_mul_ps(filter(i), gains));
  alignas(16) float in[4], out[4];
  _mm_store_ps(in, lastIn);
  _mm_store_ps(out, lastOut);
  for (int side = 0; side < 2; ++side) dcBlock_[side] = {in[side], out[side]};
#else
  // The filter state in locals: the output could alias it, so as members it would go through
  // memory every frame.
  std::array<DcBlocker, 2> dcBlock = dcBlock_;
  for (; i < frames; ++i) {
    if (gain < target) gain = std::min(target, gain + step);
    if (gain > target) gain = std::max(target, gain - step);
    for (int side = 0; side < 2; ++side) {
      DcBlocker& f = dcBlock[side];
      const float x = std::min(std::max(mix_[2 * i + side], -kFullScale), kFullScale - 1) / kFullScale;
      const float y = x - f.lastIn + pole * f.lastOut;
      f.lastIn = x;
      f.lastOut = std::fabs(y) < kDenormalFloor ? 0.0f : y;
      stereo[2 * i + side] = f.lastOut * gain;
    }
  }
  dcBlock_ = dcBlock;
#endif
  outputGain_ = gain;
}

void Gf1Card::advanceTo(EmuTime t) {
  if (t > lastAdvance_) renderUpTo(t);
}

void Gf1Card::renderUpTo(EmuTime t) {
  const int64_t perFrame = kUnitsPerSecond * activeVoices_;
  // The emulated time not yet rendered, in units of 1/(617 400 s): in 64 bits while it fits
  // (a step of up to a third of a second or so: the remainder is below a frame), else in 128.
  constexpr int64_t kLongest64BitStep = (INT64_MAX - kUnitsPerSecond * kVoices) / kVoiceClockHz;
  int64_t frames;
  if (t - lastAdvance_ <= kLongest64BitStep) {
    const int64_t remainder = int64_t(frameRemainder_) + (t - lastAdvance_) * kVoiceClockHz;
    frames = remainder / perFrame;
    frameRemainder_ = remainder % perFrame;
  } else {
    frameRemainder_ += __int128(t - lastAdvance_) * kVoiceClockHz;
    frames = int64_t(frameRemainder_ / perFrame);
    frameRemainder_ %= perFrame;
  }
  lastAdvance_ = t;
  chunk_.resize(2 * kChunkFrames);
  while (frames > 0) {
    std::size_t n = std::size_t(std::min<int64_t>(frames, kChunkFrames));
    render(chunk_.data(), n);
    if (sink_) sink_->writeFrames(chunk_.data(), n, frameRate());
    frames -= int64_t(n);
  }
  if (sink_) sink_->renderedUpTo(t);
}

}  // namespace platform

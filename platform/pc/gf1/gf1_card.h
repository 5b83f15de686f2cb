// The GF1 wavetable card on the port bus: register access at base+0x102..0x105, sample memory
// through base+0x107, mix control at base+0, IRQ status at base+6. It renders stereo frames at
// its own rate, 617 400 / active voices, for exactly the emulated time it is advanced through.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/pc/emu_time.h"
#include "platform/pc/gf1/gf1_voice.h"
#include "platform/pc/clock.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/gf1/sound_sink.h"

namespace platform {

class Gf1Card : public PortDevice, public TimedDevice {
 public:
  static constexpr int kVoices = 32;
  static constexpr int kMinActiveVoices = 14;
  static constexpr int64_t kVoiceClockHz = 617400;  // 9.8784 MHz / 16 cycles per voice
  static constexpr std::array<uint16_t, 5> kBases = {0x210, 0x220, 0x230, 0x240, 0x250};

  struct PortRange {
    uint16_t first, last;  // offsets from the base
  };
  static constexpr std::array<PortRange, 4> kPortRanges = {{{0x000, 0x000}, {0x006, 0x006}, {0x102, 0x105}, {0x107, 0x107}}};

  explicit Gf1Card(EmuTime powerOn = 0);

  // Makes the card answer at `base` (+0, +6, +0x102..0x105, +0x107).
  void mapAt(PortBus& bus, uint16_t base);
  void setSink(SoundSink* sink) { sink_ = sink; }
  // The main flow's accesses fall between two interrupts: with a clock, every access first
  // renders up to the machine's present, so that it takes effect exactly then.
  void followClock(const EmuClock* clock) { clock_ = clock; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  // A word to the data port is its two byte writes, low then high, in one access.
  void out16(uint16_t port, uint16_t value) override;
  // Renders every frame that falls between the last call and `t` (the fraction carries).
  void advanceTo(EmuTime t) override;

  // Renders `frames` frames of the line output into `stereo` (interleaved) and moves the voices.
  void render(float* stereo, std::size_t frames);
  // The chip's own mix, before the output stage: every active voice summed, saturating at 16
  // bits once per frame as the DAC does (full scale ±1). Moves the voices.
  void renderMix(float* stereo, std::size_t frames);

  int activeVoices() const { return activeVoices_; }
  double frameRate() const { return double(kVoiceClockHz) / activeVoices_; }
  int64_t framesRendered() const { return framesRendered_; }
  const gf1::Voice& voice(int index) const { return voices_[index & (kVoices - 1)]; }
  // Sound reaches the line output: not in reset, DAC on, line out on.
  bool outputOn() const;

 private:
  // Every port access first renders up to the present of the clock it follows.
  void catchUp() {
    if (!clock_) return;
    const EmuTime t = clock_->now();
    if (t > lastAdvance_) renderUpTo(t);
  }
  void renderUpTo(EmuTime t);
  // The data port's high byte: completes the selected register's write.
  void writeDataHigh(uint8_t value);
  uint16_t readRegister(uint8_t reg, bool clearing);
  void writeRegister(uint8_t reg, uint16_t value);
  void writeVoiceRegister(gf1::Voice& v, uint8_t reg, uint16_t value);
  uint16_t readVoiceRegister(const gf1::Voice& v, uint8_t reg) const;
  uint8_t irqSource(bool clearing);
  uint8_t irqStatus() const;
  void setActiveVoices(int count);
  // Sums every active voice's next `frames` frames into mix_ (16-bit full scale).
  void mixVoices(std::size_t frames);
  void reset();

  // Zeroed by calloc, which has fresh pages from the system for a block this large and so need
  // not write them: the pages that are never used cost nothing.
  struct FreeDram {
    void operator()(gf1::Dram* dram) const { std::free(dram); }
  };
  std::unique_ptr<gf1::Dram, FreeDram> dram_;
  std::array<gf1::Voice, kVoices> voices_{};
  int activeVoices_ = kMinActiveVoices;
  uint8_t selectedVoice_ = 0;
  uint8_t selectedRegister_ = 0;
  uint8_t dataLow_ = 0;
  uint32_t dramAddress_ = 0;
  uint8_t resetRegister_ = 0;
  uint8_t mixControl_;
  uint8_t dmaControl_ = 0, timerControl_ = 0, samplingControl_ = 0;

  // Host side, as the card's analogue output stage: the line output is AC-coupled (a stopped
  // voice resting on a non-zero byte leaves no lasting offset), and it fades over a few
  // milliseconds instead of switching in one frame.
  struct DcBlocker {
    float lastIn = 0.0f, lastOut = 0.0f;
  };
  std::array<DcBlocker, 2> dcBlock_{};
  float outputGain_ = 0.0f;
  float fadeStep_ = 0.0f, couplingPole_ = 0.0f;  // per frame at the present frame rate
  std::vector<float> mix_;
  std::vector<float> chunk_;

  SoundSink* sink_ = nullptr;
  const EmuClock* clock_ = nullptr;
  EmuTime lastAdvance_;
  __int128 frameRemainder_ = 0;  // emulated time not yet rendered, in units of 1/(617400 s)
  int64_t framesRendered_ = 0;
};

}  // namespace platform

#include "app/sound_hardware.h"

#include <algorithm>
#include <vector>

#if defined(__SSE__)
#include <immintrin.h>
#endif

#include "platform/host/sound/host_gain.h"

namespace app {

using namespace platform;

bool validCardPort(long port) {
  return port >= kLowestCardPort && port <= kHighestCardPort && (port & 0x0F) == 0;
}

// Hands each block of frames, raised to the host's level, to every sink.
class SoundHardware::Tee : public SoundSink {
 public:
  explicit Tee(float gain) : gain_(gain) {}
  void add(SoundSink* sink) {
    if (sink) sinks_.push_back(sink);
  }
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override {
    if (sinks_.empty()) return;
    scaled_.resize(2 * frames);
    const std::size_t count = 2 * frames;
    float* out = scaled_.data();
    std::size_t i = 0;
#if defined(__SSE__)
    // Four samples to a register (the compiler leaves this loop as it is at -O2).
    const __m128 gain = _mm_set1_ps(gain_);
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(stereo + i), gain));
#endif
    for (; i < count; ++i) out[i] = stereo[i] * gain_;
    for (SoundSink* s : sinks_) s->writeFrames(scaled_.data(), frames, frameRate);
  }
  void renderedUpTo(EmuTime t) override {
    for (SoundSink* s : sinks_) s->renderedUpTo(t);
  }
  bool empty() const { return sinks_.empty(); }

 private:
  std::vector<SoundSink*> sinks_;
  float gain_;
  std::vector<float> scaled_;
};

SoundHardware::SoundHardware(Machine& machine, const CardOptions& options, SoundSink* live)
    : tee_(std::make_unique<Tee>(kHostGain * float(options.volumePercent) / 100.0f * float(options.gain))), start_(machine.now()) {
  tee_->add(live);
  if (!options.present) return;  // without a card the ports read 0xFF and the sinks stay silent
  card_ = std::make_unique<Gf1Card>(start_);
  if (options.port) {
    card_->mapAt(machine.bus(), *options.port);
  } else {
    for (uint16_t base : Gf1Card::kBases) card_->mapAt(machine.bus(), base);
  }
  card_->setSink(tee_.get());
  machine.addTimedDevice(card_.get());
  card_->followClock(&machine);
}

SoundHardware::~SoundHardware() = default;

void SoundHardware::addSink(SoundSink* sink) { tee_->add(sink); }

void SoundHardware::finish(EmuTime end) {
  if (finished_) return;
  finished_ = true;
  if (card_) {
    card_->advanceTo(end);
    return;
  }
  if (tee_->empty()) return;
  // At the sound files' own rate, so that nothing is resampled.
  constexpr int kSilenceRate = 48000;
  constexpr std::size_t kBlock = 4096;
  std::vector<float> silence(2 * kBlock, 0.0f);
  int64_t frames = int64_t(__int128(end - start_) * kSilenceRate / kUnitsPerSecond);
  for (; frames > 0; frames -= int64_t(kBlock)) {
    tee_->writeFrames(silence.data(), std::size_t(std::min<int64_t>(frames, int64_t(kBlock))), kSilenceRate);
  }
}

}  // namespace app

#include "app/sound_hardware.h"

#include <algorithm>
#include <vector>

#include <immintrin.h>

namespace platform {

bool validCardPort(long port) {
  return port >= kLowestCardPort && port <= kHighestCardPort && (port & 0x0F) == 0;
}

// Hands each block of frames, raised to the host's level, to the file and to the live output.
class SoundHardware::Tee : public SoundSink {
 public:
  Tee(SoundSink* a, SoundSink* b, float gain) : a_(a), b_(b), gain_(gain) {}
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override {
    if (!a_ && !b_) return;
    scaled_.resize(2 * frames);
    // Four samples to a register (the compiler leaves this loop as it is at -O2).
    const std::size_t count = 2 * frames;
    float* out = scaled_.data();
    const __m128 gain = _mm_set1_ps(gain_);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(stereo + i), gain));
    for (; i < count; ++i) out[i] = stereo[i] * gain_;
    if (a_) a_->writeFrames(scaled_.data(), frames, frameRate);
    if (b_) b_->writeFrames(scaled_.data(), frames, frameRate);
  }
  void renderedUpTo(EmuTime t) override {
    if (a_) a_->renderedUpTo(t);
    if (b_) b_->renderedUpTo(t);
  }

 private:
  SoundSink* a_;
  SoundSink* b_;
  float gain_;
  std::vector<float> scaled_;
};

SoundHardware::SoundHardware(Machine& machine, const CardOptions& options, SoundSink* live)
    : wavPath_(options.wavPath), start_(machine.now()) {
  if (!options.wavPath.empty()) {
    wav_ = std::make_unique<WavSoundOutput>(options.wavPath);
    if (!wav_->ok()) error_ = "cannot write the sound file " + options.wavPath;
  }
  if (!options.present) return;  // without a card the ports read 0xFF and the file stays silent
  card_ = std::make_unique<Gf1Card>(start_);
  if (options.port) {
    card_->mapAt(machine.bus(), *options.port);
  } else {
    for (uint16_t base : Gf1Card::kBases) card_->mapAt(machine.bus(), base);
  }
  tee_ = std::make_unique<Tee>(wav_.get(), live, kHostGain * float(options.volumePercent) / 100.0f);
  card_->setSink(tee_.get());
  machine.addTimedDevice(card_.get());
  card_->followClock(&machine);
}

SoundHardware::~SoundHardware() = default;

bool SoundHardware::finish(EmuTime end) {
  if (finished_) return error_.empty();
  finished_ = true;
  if (card_) {
    card_->advanceTo(end);
  } else if (wav_) {
    // No card: the file still lasts as long as the run, in silence.
    std::vector<float> silence(2 * 4096, 0.0f);
    int64_t frames = int64_t(__int128(end - start_) * kOutputRate / kUnitsPerSecond);
    for (; frames > 0; frames -= 4096) wav_->writeFrames(silence.data(), std::size_t(std::min<int64_t>(frames, 4096)), kOutputRate);
  }
  if (wav_ && !wav_->finish()) {
    error_ = "could not write the sound file " + wavPath_;
    return false;
  }
  return true;
}

}  // namespace platform

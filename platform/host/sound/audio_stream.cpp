#include "platform/host/sound/audio_stream.h"

#include "platform/host/sound/audio_levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {
constexpr double kRingSeconds = 1.5;       // room for the 55 ms bursts of an 18.2 Hz timer and more
constexpr double kCardRateCeiling = 44100.0;
constexpr std::size_t kStagedFrames = 2048;
constexpr double kFillSmoothing = 0.05;    // per pull
constexpr double kGain = 0.01;             // correction per unit of relative fill error
constexpr double kSilenceSkipAbove = 1.5;  // drop exact silence beyond 1.5 × target
constexpr double kFadeSeconds = 0.005;
constexpr std::size_t kConverterSlack = 16;
}  // namespace

AudioStream::AudioStream(int outputRate, double targetSeconds)
    : outputRate_(outputRate),
      baseTarget_(targetSeconds),
      ring_(std::size_t(kRingSeconds * kCardRateCeiling)),
      resampler_(Resampler::Quality::Fast),  // as the WAV and the recording: the window sounds the same
      staged_(2 * kStagedFrames) {}

void AudioStream::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  cardRate_.store(frameRate, std::memory_order_relaxed);
  std::size_t stored = ring_.write(stereo, frames);
  if (stored < frames) dropped_.fetch_add(frames - stored, std::memory_order_relaxed);
}

// Proportional control of the fill: a fuller ring is read a little faster, an emptier one a
// little slower, never by more than kMaxCorrection (inaudible as pitch).
void AudioStream::updateControl(double latencyFrames) {
  double rate = cardRate_.load(std::memory_order_relaxed);
  targetFrames_ = baseTarget_ * rate;
  smoothedFill_ += kFillSmoothing * (latencyFrames - smoothedFill_);
  double error = (smoothedFill_ - targetFrames_) / targetFrames_;
  correction_ = 1.0 - std::clamp(kGain * error, -kMaxCorrection, kMaxCorrection);
  statFill_.store(smoothedFill_ / rate, std::memory_order_relaxed);
  statTarget_.store(targetFrames_ / rate, std::memory_order_relaxed);
  statCorrection_.store(correction_, std::memory_order_relaxed);
}

double AudioStream::framesAhead(double rate) const {
  if (!clock_) return 0.0;
  EmuTime ahead = renderedUpTo_.load(std::memory_order_acquire) - clock_();
  return ahead > 0 ? double(ahead) * rate / double(kUnitsPerSecond) : 0.0;
}

bool AudioStream::refill() {
  std::size_t room = kStagedFrames - stagedFrames_;
  std::size_t got = ring_.read(staged_.data() + 2 * stagedFrames_, room);
  stagedFrames_ += got;
  return got > 0;
}

void AudioStream::pull(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  if (fadedOut_.load(std::memory_order_relaxed)) return;

  double rate = cardRate_.load(std::memory_order_relaxed);
  double ahead = framesAhead(rate);
  double latency = std::max(0.0, double(ring_.fill() + stagedFrames_) - ahead);
  updateControl(latency);

  // Silence is elastic: a ring far above its target sheds leading frames of exact silence at
  // once instead of draining slowly through the ratio.
  if (latency > kSilenceSkipAbove * targetFrames_) {
    ring_.skipSilence(std::size_t(latency - targetFrames_));
    latency = std::max(0.0, double(ring_.fill() + stagedFrames_) - ahead);
  }
  if (!primed_) {
    if (latency < targetFrames_) {  // wait until the target is reached
      if (fadingOut_.load(std::memory_order_relaxed)) fadedOut_.store(true, std::memory_order_relaxed);
      return;
    }
    primed_ = everPrimed_ = true;
  }

  double ratio = outputRate_ / rate * correction_;
  std::size_t made = 0;
  while (made < frames) {
    if (stagedFrames_ == 0) refill();
    // The converter takes in as much as it is offered and keeps it: offer only about what this
    // pull needs, so that the ring's fill stays the true measure of what is queued.
    std::size_t wanted = std::size_t(double(frames - made) / ratio) + kConverterSlack;
    std::size_t used = 0, madeNow = 0;
    resampler_.processSome(staged_.data(), std::min(stagedFrames_, wanted), ratio, out + 2 * made, frames - made, used,
                           madeNow);
    std::memmove(staged_.data(), staged_.data() + 2 * used, 2 * (stagedFrames_ - used) * sizeof(float));
    stagedFrames_ -= used;
    made += madeNow;
    if (used == 0 && madeNow == 0 && !refill()) {
      if (!fadingOut_.load(std::memory_order_relaxed)) underruns_.fetch_add(1, std::memory_order_relaxed);
      primed_ = false;
      break;  // the rest of this pull stays silent
    }
  }

  if (fadingOut_.load(std::memory_order_relaxed)) {
    float step = float(1.0 / (kFadeSeconds * outputRate_));
    for (std::size_t i = 0; i < frames; ++i) {
      fadeGain_ = std::max(0.0f, fadeGain_ - step);
      out[2 * i] *= fadeGain_;
      out[2 * i + 1] *= fadeGain_;
    }
    if (fadeGain_ == 0.0f) fadedOut_.store(true, std::memory_order_relaxed);
  }
  // A mix that would clip is squeezed, as in the files, rather than cut off by the device.
  for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = softLimit(out[i]);
}

AudioStream::Stats AudioStream::stats() const {
  return {underruns_.load(), dropped_.load(), statTarget_.load(), statFill_.load(), statCorrection_.load()};
}

}  // namespace platform

#include "platform/host/sound/audio_stream.h"

#include "platform/host/sound/audio_levels.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {
constexpr double kFadeSeconds = 0.005;
}  // namespace

// The sound files' converter, so that the device plays the very samples a file of the same
// stretch holds. At the card's rates it holds the sound back 1.1 ms; the window's pacer leaves
// room for that within the latency target.
AudioStream::AudioStream(int outputRate, double capacitySeconds)
    : outputRate_(outputRate),
      ring_(std::size_t(capacitySeconds * outputRate)),
      resampler_(std::make_unique<Resampler>(kCardSoundQuality, Resampler::Ratio::Fixed)),
      limiter_(std::make_unique<Limiter>(outputRate)) {}

void AudioStream::restart() {
  cutAt_.store(ring_.written(), std::memory_order_release);
  restarted_.store(true, std::memory_order_release);
  resampler_ = std::make_unique<Resampler>(kCardSoundQuality, Resampler::Ratio::Fixed);
  limiter_ = std::make_unique<Limiter>(outputRate_);
}

void AudioStream::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  converted_.clear();
  resampler_->process(stereo, frames, outputRate_ / frameRate, converted_);
  std::size_t made = converted_.size() / 2;
  // A mix that would clip is lowered ahead of its peaks, as in the files, rather than cut off by
  // the device.
  limiter_->process(converted_.data(), made);
  writeConverted(converted_.data(), made);
}

void AudioStream::writeConverted(const float* stereo, std::size_t frames) {
  std::size_t stored = ring_.write(stereo, frames);
  if (stored < frames) dropped_.fetch_add(frames - stored, std::memory_order_relaxed);
}

void AudioStream::pull(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  if (!fadedOut_.load(std::memory_order_relaxed)) {
    const float step = float(1.0 / (kFadeSeconds * outputRate_));
    std::size_t got = 0;
    // The next run's sound fades in by itself; a pause before any of it was played has
    // nothing to fade in again from.
    if (restarted_.exchange(false, std::memory_order_acquire)) freshRun_ = true;
    std::size_t cut = cutAt_.load(std::memory_order_acquire);
    if (ring_.taken() < cut) {
      // The end of a run gone: faded out over what the ring still holds of it, up to the
      // fade's length, and the rest dropped.
      std::size_t fade = std::min({frames, cut - ring_.taken(), std::size_t(kFadeSeconds * outputRate_)});
      got = ring_.read(out, fade);
      // Paused, the hold has silenced it already.
      for (std::size_t i = 0; i < got; ++i) {
        float g = (1.0f - float(i + 1) / float(fade)) * deviceGain_ * holdGain_;
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
      }
      ring_.dropUpTo(cut);
      started_ = false;  // until the next run's sound comes, an empty ring is no underrun
      wake();
      return;
    }
    bool held = held_.load(std::memory_order_relaxed);
    if (freshRun_ && !held) holdGain_ = 1.0f;
    if (!held || holdGain_ > 0.0f) {
      std::size_t fill = ring_.fill();
      if (fill > 0) started_ = true;
      if (started_ && !held && !fadingOut_.load(std::memory_order_relaxed)) {
        std::size_t least = minFill_.load(std::memory_order_relaxed);
        if (fill < least) minFill_.store(fill, std::memory_order_relaxed);
        if (fill > maxFill_.load(std::memory_order_relaxed)) maxFill_.store(fill, std::memory_order_relaxed);
      }
      // While a hold fades out, only the frames of its fade are taken.
      std::size_t want = held ? std::min(frames, std::size_t(holdGain_ / step + 0.5f)) : frames;
      got = ring_.read(out, want);
      played_.fetch_add(got, std::memory_order_release);
      if (got < want && started_ && !held && !fadingOut_.load(std::memory_order_relaxed)) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
      }
    }
    const float target = targetGain_.load(std::memory_order_relaxed);
    const bool fading = fadingOut_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < got; ++i) {
      // A fade of whole frames: the last one of a hold's fade-out is silent, however the
      // steps have rounded.
      holdGain_ = held ? (holdGain_ < 1.5f * step ? 0.0f : holdGain_ - step) : std::min(1.0f, holdGain_ + step);
      deviceGain_ = deviceGain_ < target ? std::min(target, deviceGain_ + step) : std::max(target, deviceGain_ - step);
      if (fading) fadeGain_ = std::max(0.0f, fadeGain_ - step);
      float g = holdGain_ * deviceGain_ * fadeGain_;
      out[2 * i] *= g;
      out[2 * i + 1] *= g;
    }
    if (got > 0) freshRun_ = false;
    if (held && got == 0) holdGain_ = 0.0f;
    if (fading && (fadeGain_ == 0.0f || got == 0)) fadedOut_.store(true, std::memory_order_relaxed);
  }
  wake();
}

void AudioStream::wake() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex_);
    ++wakes_;
  }
  woken_.notify_all();
}

void AudioStream::waitForDevice(uint64_t seen, int timeoutMs) {
  std::unique_lock<std::mutex> lock(wakeMutex_);
  uint64_t wakes = wakes_;
  woken_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return wakes_ != wakes || played_.load(std::memory_order_acquire) != seen; });
}

AudioStream::Stats AudioStream::stats() const {
  double rate = outputRate_;
  std::size_t least = minFill_.load();
  return {underruns_.load(), dropped_.load(), ring_.fill() / rate, least == SIZE_MAX ? 0.0 : least / rate,
          maxFill_.load() / rate};
}

}  // namespace platform

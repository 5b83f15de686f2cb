#include "platform/host/sound/wav_sound_output.h"

#include <algorithm>

namespace platform {

// The fixed-ratio converter, the window's too (its bounds in resampler.h). The card changes its
// rate only with its number of voices.
ResampledSound::ResampledSound()
    : resampler_(kCardSoundQuality, Resampler::Ratio::Fixed), limiter_(kOutputRate), delayLeft_(limiter_.delay()) {}

WavSoundOutput::WavSoundOutput(const std::string& path) : WavSoundOutput(path, soundFormatFor(path)) {}
WavSoundOutput::WavSoundOutput(const std::string& path, SoundFormat format) : wav_(path, kOutputRate, 2, format) {}

namespace {
// The card arrives in runs of a millisecond (one timer interrupt); the converter works far
// better on larger blocks.
constexpr std::size_t kBlockFrames = 4096;
}  // namespace

void ResampledSound::convertPending() {
  if (pending_.empty()) return;
  // A new card rate (the program changed the number of voices) takes effect at once: a glide
  // over the block would stretch it, and the file would drift from emulated time.
  double ratio = kOutputRate / pendingRate_;
  if (ratio != ratio_) resampler_.setRatio(ratio);
  ratio_ = ratio;
  out_.clear();
  resampler_.process(pending_.data(), pending_.size() / 2, ratio_, out_);
  limit();
  deliverKept();
  pending_.clear();
}

void ResampledSound::limit() {
  limiter_.process(out_.data(), out_.size() / 2);
  std::size_t drop = std::min(delayLeft_, out_.size() / 2);
  out_.erase(out_.begin(), out_.begin() + std::ptrdiff_t(2 * drop));
  delayLeft_ -= drop;
}

void ResampledSound::deliverKept() {
  auto frames = int64_t(out_.size() / 2);
  int64_t first = std::max(keepFirst_, made_);
  int64_t end = made_ + frames;
  if (keepEnd_ >= 0) end = std::min(end, keepEnd_);
  if (end > first) deliver(out_.data() + 2 * (first - made_), std::size_t(end - first));
  made_ += frames;
}

void ResampledSound::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  if (frameRate != pendingRate_) {
    convertPending();
    pendingRate_ = frameRate;
  }
  pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
  if (pending_.size() >= 2 * kBlockFrames) convertPending();
}

void ResampledSound::drain() {
  if (drained_) return;
  drained_ = true;
  convertPending();
  out_.clear();
  resampler_.flush(ratio_, out_);
  // Silence after the end pushes the last frames out of the limiter's delay.
  out_.resize(out_.size() + 2 * limiter_.delay(), 0.0f);
  limit();
  deliverKept();
}

bool WavSoundOutput::finish() {
  if (finished_) return ok();
  finished_ = true;
  drain();
  return wav_.close();
}

}  // namespace platform

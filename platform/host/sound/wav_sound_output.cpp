#include "platform/host/sound/wav_sound_output.h"

namespace platform {

// The fastest of the band-limited converters: 97 dB SNR, flat to 80 % of the card's Nyquist
// (12.3 kHz at 20 voices). It renders 1.7 times as fast as the medium one, which the live
// output uses; the two differ only in that top band, where the card's content is mostly the
// images of its own linear interpolation.
WavSoundOutput::WavSoundOutput(const std::string& path) : resampler_(Resampler::Quality::Fast), wav_(path, kOutputRate, 2) {}

namespace {
// The card arrives in runs of a millisecond (one timer interrupt); the converter works far
// better on larger blocks.
constexpr std::size_t kBlockFrames = 4096;
}  // namespace

void WavSoundOutput::convertPending() {
  if (pending_.empty()) return;
  // A new card rate (the program changed the number of voices) takes effect at once: a glide
  // over the block would stretch it, and the file would drift from emulated time.
  double ratio = kOutputRate / pendingRate_;
  if (ratio != ratio_) resampler_.setRatio(ratio);
  ratio_ = ratio;
  out_.clear();
  resampler_.process(pending_.data(), pending_.size() / 2, ratio_, out_);
  wav_.write(out_.data(), out_.size() / 2);
  pending_.clear();
}

void WavSoundOutput::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  if (frameRate != pendingRate_) {
    convertPending();
    pendingRate_ = frameRate;
  }
  pending_.insert(pending_.end(), stereo, stereo + 2 * frames);
  if (pending_.size() >= 2 * kBlockFrames) convertPending();
}

bool WavSoundOutput::finish() {
  if (finished_) return ok();
  finished_ = true;
  convertPending();
  out_.clear();
  resampler_.flush(ratio_, out_);
  wav_.write(out_.data(), out_.size() / 2);
  return wav_.close();
}

}  // namespace platform

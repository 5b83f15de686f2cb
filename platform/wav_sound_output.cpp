/*
 * Converts stereo blocks from the given frame rate to kOutputRate and writes them to a WAV file;
 * finish() drains the resampler's tail at the last block's ratio, then closes the file.
 */
#include "platform/wav_sound_output.h"

namespace platform {

WavSoundOutput::WavSoundOutput(const std::string& path) : wav_(path, kOutputRate, 2) {}

void WavSoundOutput::writeFrames(const float* stereo, std::size_t frames, double frameRate) {
  ratio_ = kOutputRate / frameRate;
  out_.clear();
  resampler_.process(stereo, frames, ratio_, out_);
  wav_.write(out_.data(), out_.size() / 2);
}

bool WavSoundOutput::finish() {
  if (finished_) return ok();
  finished_ = true;
  out_.clear();
  resampler_.flush(ratio_, out_);
  wav_.write(out_.data(), out_.size() / 2);
  return wav_.close();
}

}  // namespace platform

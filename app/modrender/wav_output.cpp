/*
 * Runs a sound card on the machine and has it write the WAV file. The card exists only from attach
 * on, so finish does nothing and the level report is empty before that.
 */
#include "wav_output.h"

#include <cstdio>

namespace modrender {

void WavOutput::attach(platform::Machine& machine, uint16_t cardPort) {
  platform::CardOptions options;
  options.port = cardPort;
  options.wavPath = path_;
  options.volumePercent = volumePercent_;
  sound_ = std::make_unique<platform::SoundHardware>(machine, options);
  // A failed setup is only recorded here; the card object stays, and finish still runs on it.
  if (!sound_->ok()) error_ = sound_->error();
}

void WavOutput::finish(platform::Machine&, platform::EmuTime end) {
  // An error from attach is kept, since the first failure explains the rest.
  if (sound_ && !sound_->finish(end) && error_.empty()) error_ = sound_->error();
}

std::string WavOutput::levelReport() const {
  const platform::WavSoundOutput* wav = sound_ ? sound_->wav() : nullptr;
  if (!wav) return "";
  const platform::LevelMeter& m = wav->levels();
  char text[160];
  std::snprintf(text, sizeof text, "peak %.1f dBFS, RMS %.1f dBFS, %.1f s at %d Hz",
                platform::LevelMeter::dBFS(m.peak()), platform::LevelMeter::dBFS(m.rms()), wav->secondsWritten(),
                platform::kOutputRate);
  return text;
}

}  // namespace modrender

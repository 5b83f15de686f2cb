// The virtual machine's sound output: the card's frames, resampled to 48 kHz stereo, into a
// 16-bit WAV file.
#pragma once

#include <string>
#include <vector>

#include "platform/host/sound/resampler.h"
#include "platform/pc/gf1/sound_sink.h"
#include "platform/host/sound/wav_writer.h"

namespace platform {

constexpr int kOutputRate = 48000;

class WavSoundOutput : public SoundSink {
 public:
  explicit WavSoundOutput(const std::string& path);
  bool ok() const { return wav_.ok(); }
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  // Drains the converter and completes the file.
  bool finish();
  const LevelMeter& levels() const { return wav_.levels(); }
  double secondsWritten() const { return double(wav_.framesWritten()) / kOutputRate; }

 private:
  Resampler resampler_;
  WavWriter wav_;
  void convertPending();

  std::vector<float> pending_;  // card frames gathered into larger blocks for the converter
  double pendingRate_ = 0;
  std::vector<float> out_;
  double ratio_ = 1.0;
  bool finished_ = false;
};

}  // namespace platform

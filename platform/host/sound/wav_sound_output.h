// The exact machine's sound output: the card's frames, resampled to 48 kHz stereo, into a
// 16-bit WAV file (or, for a recording, wherever a subclass hands them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/sound/limiter.h"
#include "platform/host/sound/loudness.h"
#include "platform/host/sound/resampler.h"
#include "platform/pc/gf1/sound_sink.h"
#include "platform/host/sound/sound_file_writer.h"

namespace platform {

constexpr int kOutputRate = 48000;

// The card's frames resampled to kOutputRate in blocks, limited, each handed to deliver(). The
// limiter's delay is taken out again: output frame n is still the sound of emulated instant
// n / kOutputRate.
class ResampledSound : public SoundSink {
 public:
  ResampledSound();
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  // Converts the frames gathered so far at once, instead of in a larger block later.
  void convertNow() { convertPending(); }
  // Drains the converter: what it holds back goes out too. Once only.
  void drain();
  // Hands on only the output frames [first, end), counted from the first frame converted (a
  // stretch of a run, cut to the sample); end < 0: to the last.
  void keepOnly(int64_t first, int64_t end) {
    keepFirst_ = first;
    keepEnd_ = end;
  }

 protected:
  virtual void deliver(const float* stereo, std::size_t frames) = 0;

 private:
  void convertPending();
  // Limits out_ in place, leaving out the limiter's delay at the start.
  void limit();
  // Hands the converted frames in out_ to deliver(), those of the kept stretch only.
  void deliverKept();

  Resampler resampler_;
  Limiter limiter_;
  std::size_t delayLeft_;  // output frames still to be dropped for the limiter's delay
  std::vector<float> pending_;  // card frames gathered into larger blocks for the converter
  double pendingRate_ = 0;
  SampleVector out_;
  double ratio_ = 1.0;
  bool drained_ = false;
  int64_t made_ = 0;  // output frames converted so far
  int64_t keepFirst_ = 0;
  int64_t keepEnd_ = -1;
};

class WavSoundOutput : public ResampledSound {
 public:
  // The format by the name's extension unless `format` says otherwise.
  explicit WavSoundOutput(const std::string& path);
  WavSoundOutput(const std::string& path, SoundFormat format);
  bool ok() const { return wav_.ok(); }
  // Drains the converter and completes the file.
  bool finish();
  const LevelMeter& levels() const { return wav_.levels(); }
  double secondsWritten() const { return double(wav_.framesWritten()) / kOutputRate; }
  // From now on the frames written are measured for their loudness as well (it costs time).
  void measureLoudness() { loudness_ = std::make_unique<LoudnessMeter>(kOutputRate); }
  const LoudnessMeter* loudness() const { return loudness_.get(); }

 protected:
  void deliver(const float* stereo, std::size_t frames) override {
    wav_.write(stereo, frames);
    if (loudness_) loudness_->add(stereo, frames);
  }

 private:
  SoundFileWriter wav_;
  std::unique_ptr<LoudnessMeter> loudness_;
  bool finished_ = false;
};

}  // namespace platform

// The real-time machine's sound output: an SDL audio device at 48 kHz stereo that pulls the
// card's frames through an AudioStream. The card (in the interrupt thread) writes into sink().
#pragma once

#include <memory>
#include <string>

#include "platform/host/sound/audio_stream.h"

namespace platform {

class AudioOutput {
 public:
  explicit AudioOutput(int latencyMs);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens and starts the device. False (with the reason) when there is none: the show then
  // runs without sound.
  bool open(std::string& error);
  // Starts the fade to silence (a few milliseconds), for a power-off: from here on an empty
  // ring is the end, not an underrun.
  void beginFadeOut() { stream_->beginFadeOut(); }
  // Fades out, waits for the fade to be heard, closes the device. Safe to call twice.
  void close();
  SoundSink& sink() { return *stream_; }
  // The machine's present in emulated time: what the card has rendered beyond it is no latency.
  // Set it before open().
  void setClock(std::function<EmuTime()> now) { stream_->setClock(std::move(now)); }
  // What was asked for and what the device granted, for --verbose.
  std::string describe() const;
  // Underruns and the ring's state at the end, for --verbose.
  std::string describeStatistics() const;
  AudioStream::Stats stats() const { return stream_->stats(); }

 private:
  static void callback(void* self, unsigned char* bytes, int length);

  int latencyMs_;
  unsigned device_ = 0;
  int grantedRate_ = 0;
  int grantedFrames_ = 0;
  std::string driver_;
  std::unique_ptr<AudioStream> stream_;
};

}  // namespace platform

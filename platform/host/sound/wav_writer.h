// A 16-bit PCM WAV file, written as frames arrive; the header's sizes are filled in at close.
// The path "-" is standard output, which may be a pipe: there the header gives the largest
// sizes, as for a stream of unknown length, and is never rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sound/audio_levels.h"

namespace platform {

class WavWriter {
 public:
  WavWriter(const std::string& path, int sampleRate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return file_ != nullptr && !failed_; }
  // Interleaved float samples, full scale ±1.0, soft-limited on the way to 16 bits.
  void write(const float* samples, std::size_t frames);
  // Completes the header; false when anything could not be written.
  bool close();
  const LevelMeter& levels() const { return levels_; }
  uint64_t framesWritten() const { return frames_; }

 private:
  void writeHeader(uint32_t dataBytes);

  std::FILE* file_ = nullptr;
  bool toStdout_ = false;
  int sampleRate_;
  int channels_;
  uint64_t frames_ = 0;
  bool failed_ = false;
  LevelMeter levels_;
  std::vector<int16_t> pcm_;  // the samples of one write, little-endian
};

}  // namespace platform

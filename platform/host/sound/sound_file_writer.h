// A 16-bit sound file, written as frames arrive: every program's one writer of sound files.
// WAV is written here, its header's sizes filled in at close; FLAC goes through libsndfile. The
// path "-" is standard output, which may be a pipe: there a WAV header gives the largest sizes,
// as for a stream of unknown length, and is never rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sound/audio_levels.h"

struct sf_private_tag;

namespace platform {

enum class SoundFormat { Wav, Flac };
// FLAC for a name ending in .flac (in any case), WAV otherwise.
SoundFormat soundFormatFor(const std::string& path);

class SoundFileWriter {
 public:
  SoundFileWriter(const std::string& path, int sampleRate, int channels, SoundFormat format = SoundFormat::Wav);
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  bool ok() const { return (file_ != nullptr || flac_ != nullptr || closed_) && !failed_; }
  // Interleaved float samples, full scale ±1.0, soft-limited on the way to 16 bits.
  void write(const float* samples, std::size_t frames);
  // Completes the header; false when anything could not be written.
  bool close();
  const LevelMeter& levels() const { return levels_; }
  uint64_t framesWritten() const { return frames_; }

 private:
  void writeHeader(uint32_t dataBytes);
  void flush();

  std::FILE* file_ = nullptr;
  sf_private_tag* flac_ = nullptr;
  bool toStdout_ = false;
  int sampleRate_;
  int channels_;
  uint64_t frames_ = 0;
  bool failed_ = false;
  bool closed_ = false;
  LevelMeter levels_;
  std::vector<int16_t> pcm_;  // samples on their way to the file, little-endian
  std::size_t buffered_ = 0;  // of them, gathered and not yet written
};

}  // namespace platform

// The files a run on the host writes besides its event log: the sound file (--wav) and the
// screenshots (--screenshot), each checked before the run and completed after it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "platform/host/picture/screenshot_writer.h"
#include "platform/host/sound/sound_gate.h"
#include "platform/host/sound/wav_sound_output.h"

namespace app {

// The card's output, 48 kHz stereo 16-bit ("-": standard output), WAV or FLAC.
class SoundFile : public RunOutput {
 public:
  SoundFile(std::string path, platform::SoundFormat format);
  std::string problem() const override;
  bool finish(platform::EmuTime end) override;
  platform::WavSoundOutput& wav() { return wav_; }
  const platform::WavSoundOutput& wav() const { return wav_; }
  // "peak -3.2 dBFS, RMS -18.5 dBFS, 62.0 s at 48000 Hz"
  std::string levelReport() const;

 private:
  std::string path_;
  platform::WavSoundOutput wav_;
  bool finished_ = false;
  bool written_ = false;
};

// Why `path` cannot be created or overwritten ("" when it can): a folder that is not there or
// not writable, or a file that may not be written.
std::string whyNotWritable(const std::string& path);

// Why `path` cannot be read as an input ("" when it can): it must be a regular file (through
// any symbolic links) that may be read. A FIFO would block the run for good and a device or a
// socket never end, so they are refused by their kind ("it is a FIFO"); otherwise the system's
// reason ("Permission denied").
std::string whyNotReadable(const std::string& path);
// What `path` is when it is there but no regular file (through links): "a FIFO", "a character
// device", "a block device", "a socket", "a folder"; "" otherwise.
std::string specialKind(const std::string& path);

// Where two outputs would write one file: "--wav and --trace both name x" ("" when none do).
// `outputs` pairs each option with its path; empty paths and "-" (standard output, refused
// elsewhere when doubled) are skipped.
std::string sharedOutput(const std::vector<std::pair<std::string, std::string>>& outputs);

class ScreenshotFiles : public RunOutput {
 public:
  explicit ScreenshotFiles(std::vector<platform::Screenshot> shots);
  std::string problem() const override;
  bool finish(platform::EmuTime end) override { return writer_.finish(); }
  platform::ScreenshotWriter& writer() { return writer_; }

 private:
  std::vector<platform::Screenshot> shots_;
  platform::ScreenshotWriter writer_;
};

// The files the options ask for, added to `run`: the sound file if `wavPath` is not empty (in
// the format its name says unless `flac`), the screenshots if any. With `soundFrom`, the sound
// file begins once it holds, as a window's sound does where a seek lands: its converter starts
// there and the sound fades in.
class RunFiles {
 public:
  RunFiles(Run& run, const std::string& wavPath, const std::vector<platform::Screenshot>& shots, bool flac = false,
           std::function<bool()> soundFrom = {});
  SoundFile* sound() { return sound_.get(); }
  // The sound file holds the run's sound from `from` to `to` (0: to its end), to the sample.
  void keepSound(platform::EmuTime from, platform::EmuTime to);

 private:
  std::unique_ptr<platform::SoundGate> gate_;
  std::unique_ptr<SoundFile> sound_;
  ScreenshotFiles screenshots_;
};

}  // namespace app

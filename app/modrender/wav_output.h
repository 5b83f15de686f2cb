// modrender's --wav: the emulated card at cardPort, its output resampled into a WAV file; the
// render's peak and RMS level reported at the end.
#pragma once

#include <memory>
#include <string>

#include "app/sound_hardware.h"
#include "render.h"

namespace modrender {

class WavOutput : public RenderOutput {
 public:
  // `path` "-" is standard output.
  explicit WavOutput(std::string path, int volumePercent = 100) : path_(std::move(path)), volumePercent_(volumePercent) {}
  void attach(platform::Machine& machine, uint16_t cardPort) override;
  void finish(platform::Machine& machine, platform::EmuTime end) override;
  // False, with the reason, when the file could not be written.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // "peak -3.2 dBFS, RMS -18.5 dBFS, 62.0 s at 48000 Hz"
  std::string levelReport() const;

 private:
  std::string path_;
  int volumePercent_;
  std::unique_ptr<platform::SoundHardware> sound_;
  std::string error_;
};

}  // namespace modrender

// The sound card as the launcher fits it into a machine: present or not, at one base or at
// every base the port question offers, its output going to a WAV file and/or a live sink.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pc/gf1/gf1_card.h"
#include "platform/pc/machine.h"
#include "platform/host/sound/host_gain.h"
#include "platform/host/sound/wav_sound_output.h"

namespace platform {

struct CardOptions {
  bool present = true;
  std::optional<uint16_t> port;  // only here; otherwise at every base 0x210..0x250
  std::string wavPath;           // empty: no file ("-": standard output)
  int volumePercent = 100;       // --volume: on top of kHostGain
};


// Bases a card can be placed at with --card-port (its ports must not meet other devices).
constexpr uint16_t kLowestCardPort = 0x210;
constexpr uint16_t kHighestCardPort = 0x260;
bool validCardPort(long port);


class SoundHardware {
 public:
  // `live`: where else the card's frames go (the window's sound output, or a test).
  SoundHardware(Machine& machine, const CardOptions& options, SoundSink* live = nullptr);
  ~SoundHardware();
  // False when the WAV file could not be created; `error` says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  Gf1Card* card() { return card_.get(); }
  // Renders up to `end` and completes the file. False when the file could not be written (a
  // second call gives the first one's answer).
  bool finish(EmuTime end);
  const WavSoundOutput* wav() const { return wav_.get(); }
  // The file holds only its frames [first, end) (ResampledSound::keepOnly).
  void keepOnly(int64_t first, int64_t end) {
    if (wav_) wav_->keepOnly(first, end);
  }

 private:
  class Tee;
  std::unique_ptr<Gf1Card> card_;
  std::unique_ptr<WavSoundOutput> wav_;
  std::unique_ptr<Tee> tee_;
  std::string error_;
  std::string wavPath_;
  EmuTime start_;
  bool finished_ = false;
};

}  // namespace platform

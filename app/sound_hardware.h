// The sound card as a run fits it into a machine: present or not, at one base or at every base
// the port question offers, its output raised to the host's level once and handed to each sink
// (a sound file, the window's sound output, the page's, a test).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/pc/gf1/gf1_card.h"
#include "platform/pc/machine.h"

namespace app {

struct CardOptions {
  bool present = true;
  std::optional<uint16_t> port;  // only here; otherwise at every base 0x210..0x250
  int volumePercent = 100;       // --volume: on top of kHostGain
  double gain = 1.0;             // and this on top (a render brought to a loudness)
};

// Bases a card can be placed at with --card-port (its ports must not meet other devices).
constexpr uint16_t kLowestCardPort = 0x210;
constexpr uint16_t kHighestCardPort = 0x260;
bool validCardPort(long port);

class SoundHardware {
 public:
  // `live`: where the card's frames go (more can be added before the run).
  SoundHardware(platform::Machine& machine, const CardOptions& options, platform::SoundSink* live = nullptr);
  ~SoundHardware();
  void addSink(platform::SoundSink* sink);
  platform::Gf1Card* card() { return card_.get(); }
  // Renders the card's sound up to `t` now rather than at its next port access, so that a sink
  // that begins to listen at `t` hears exactly what follows it, however the machine is paced.
  void renderUpTo(platform::EmuTime t) {
    if (card_) card_->advanceTo(t);
  }
  // Renders up to `end`; without a card, the sinks get silence for the whole run, so that a
  // sound file lasts as long as the run did.
  void finish(platform::EmuTime end);

 private:
  class Tee;
  std::unique_ptr<platform::Gf1Card> card_;
  std::unique_ptr<Tee> tee_;
  platform::EmuTime start_;
  bool finished_ = false;
};

}  // namespace app

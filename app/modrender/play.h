// Playing modules to the sound device, as the window plays the show: the card's output
// converted and limited as in a sound file, into the device's ring, the machine held back to
// what the device has played (or, without a device, to the monotonic clock). On a terminal,
// a display of where the song stands and keys to pause, seek, skip and change the volume.
#pragma once

#include <memory>
#include <string>

#include "terminal.h"

namespace platform {
class AudioOutput;
}

namespace modrender {

enum class PlayEnd { Ended, Next, Previous, Quit, Failed, Signal };

class Player {
 public:
  // The sound device (any SDL driver; none: a silent run on the monotonic clock) is opened
  // when the first file is about to play. `seconds`: at most this long a file (0: to its end).
  Player(int volumePercent, int startOrder, double seconds, bool verbose);
  ~Player();
  // Plays one file, number `index` of `count`; says on standard error why one failed.
  PlayEnd play(const std::string& path, int index, int count);
  int exitSignal() const { return signal_; }

 private:
  void openDevice();

  int volumePercent_;
  double seconds_;
  bool deviceTried_ = false;
  int startOrder_;
  bool verbose_;
  int signal_ = 0;
  float keyVolume_ = 1.0f;  // what + and - have made of the level
  std::unique_ptr<platform::AudioOutput> audio_;
  bool audioOn_ = false;
  Terminal terminal_;
};

}  // namespace modrender

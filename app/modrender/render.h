// One run of a module on the exact machine: the same loadModule, the same replay clock and
// sequencer as the show, interrupts at their exact emulated instants.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/emu_time.h"
#include "platform/pc/machine.h"

namespace modrender {

// Something that listens to the run besides the trace: the card and its sound output attach
// here. `attach` is called before the module is loaded (map a device at `cardPort` to hear
// the samples being uploaded), `finish` once the replay has stopped, with the instant the
// render ended.
class RenderOutput {
 public:
  virtual ~RenderOutput() = default;
  virtual void attach(platform::Machine& machine, uint16_t cardPort) = 0;
  virtual void finish(platform::Machine& machine, platform::EmuTime end) = 0;
};

struct RenderOptions {
  std::string modulePath;
  double seconds = 0;        // 0: until the song jumps back to a position it has played
  std::FILE* trace = nullptr;  // one line per tick, or none
  std::vector<RenderOutput*> outputs;
  bool progress = true;      // a progress line on stderr once a run takes more than a second
};

constexpr double kLongestDefaultSeconds = 20 * 60;
// The most --seconds takes: six hours, about what a 16-bit stereo WAV file at 48 kHz can hold.
constexpr double kLongestSeconds = 6 * 60 * 60;
// Finite, above 0 and at most kLongestSeconds.
constexpr bool validSeconds(double s) { return s > 0 && s <= kLongestSeconds; }
constexpr uint16_t kCardPort = 0x220;

struct RenderResult {
  bool loaded = false;
  uint16_t playerError = 0;
  bool looped = false;  // ended where the song went back to a position it had played
  double seconds = 0;   // emulated time played
  uint32_t ticks = 0;
  int stopSignal = 0;   // SIGINT or SIGTERM ended the render early
};

// The module is opened by its bare name, its own directory being the DOS current directory.
RenderResult renderModule(const RenderOptions& options);

}  // namespace modrender

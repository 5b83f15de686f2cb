// One run of a module on the exact machine: the same loadModule, the same replay clock and
// sequencer as the show, interrupts at their exact emulated instants, built as every program's
// run is (app/run.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/emu_time.h"
#include "platform/pc/gf1/gf1_card.h"
#include "platform/pc/gf1/sound_sink.h"
#include "platform/pc/machine.h"

namespace modrender {

struct RenderOptions {
  std::string modulePath;
  double seconds = 0;        // 0: until the song jumps back to a position it has played
  std::FILE* trace = nullptr;  // one line per tick, or none
  std::string wavPath;       // the card's output, 48 kHz stereo 16-bit ("-": standard output)
  bool flac = false;         // as FLAC whatever its name (otherwise FLAC for a name in .flac)
  int volumePercent = 100;
  std::vector<platform::SoundSink*> sinks;  // where else the card's output goes, at the host's level
  bool progress = true;      // a progress line on stderr once a run takes more than a second
  int startOrder = 0;        // the order position the song starts at
  double gain = 1.0;         // on top of the volume
  bool measureLoudness = false;  // the sound's integrated loudness and true peak, with a file or without
  // Where the card's output goes as it is played (the sound device's path), or none.
  platform::SoundSink* live = nullptr;
  // Called after each millisecond of emulated time with the machine, its card and the seconds
  // played;
  // false ends the render there (a player's key).
  std::function<bool(platform::Machine&, const platform::Gf1Card*, double)> afterStep;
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
  bool endedByCaller = false;  // afterStep ended it
  bool startBeyondSong = false;  // startOrder is past the song's last position: nothing played
  int exitCode = 0;     // the run's: 1 when a file could not be written, 128 + a signal
  std::string levels;   // of the sound file: "peak -3.2 dBFS, RMS -18.5 dBFS, 62.0 s at 48000 Hz"
  double loudnessLufs = 0;  // with measureLoudness: integrated (EBU R128)
  double truePeakDb = 0;
};

// The module is opened by its bare name, its own directory being the DOS current directory.
// Says on standard error what went wrong with a file.
RenderResult renderModule(const RenderOptions& options);

// The loader's refusal of a module, in words.
std::string playerErrorText(uint16_t error);

}  // namespace modrender

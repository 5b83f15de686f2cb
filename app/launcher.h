// The launcher: options that configure the emulated machine (never the demonstration, which
// reads no command line), and the run of the program on the machine they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/settings.h"
#include "app/sound_hardware.h"
#include "app/start_point.h"
#include "platform/host/picture/screenshot_writer.h"
#include "platform/pc/machine.h"

namespace app {

using ProgramEntry = void (*)();

// Runs without a window stop at this much emulated time (--time-limit): the whole show takes
// under 4 minutes, so a run still going at 30 makes no progress.
constexpr long long kDefaultTimeLimitSeconds = 30 * 60;
constexpr long long kLongestTimeLimitSeconds = 24 * 60 * 60;

struct LaunchOptions {
  bool headless = false;
  platform::MachineConfig machine;
  std::string tracePath;  // --trace FILE
  std::string wavPath;    // --wav FILE
  std::vector<platform::Screenshot> screenshots;
  bool fullscreen = false;
  int scale = 0;  // 0: pick a window size that fits the desktop
  WindowSize windowSize;  // remembered, used where no --scale is given; 0x0: none
  bool verbose = false;
  std::optional<StartPoint> startPoint;  // --scene / --from-cue / --start-at: fast-forward to there first
  std::string startAtText;               // --start-at as given, for messages
  bool blend = true;                     // --no-blend: never mix refreshes into a host frame
  int windowVolumePercent = kFullWindowVolumePercent;  // remembered from + and − (no option)
  std::string dataDirectory;             // --data DIR: the DOS current directory; empty: searched
  bool quiet = false;                    // --quiet: no progress on standard error
  std::string recordPath;                // --record FILE: video and sound through ffmpeg
  std::optional<StartPoint> recordStart; // --record with --scene / --from-cue: the stretch's start
  int recordSeconds = 0;                 // --record --seconds S: the stretch's length; 0: to the end
  int recordFps = 0;                     // --record-fps 60 mixes; 0: native 70.086
  CardOptions card;
  int audioLatencyMs = 30;  // target of the real-time sound output
  std::string audioDriver;   // --audio-driver: SDL's audio driver by name; empty: SDL's choice
  std::string audioDevice;   // --audio-device: the sound device by name; empty: the default
  bool listAudioDevices = false;
  bool noConfig = false;     // --no-config: the settings file is neither read nor written
  std::string settingsFile;  // where a window run's settings are remembered; empty: nowhere
  long long timeLimitSeconds = kDefaultTimeLimitSeconds;  // --time-limit, for runs without a window
  bool showHelp = false;
  bool showVersion = false;
};

// Parses argv over `defaults` (a window's remembered settings). On a bad option returns nullopt
// after writing the reason to `error`.
std::optional<LaunchOptions> parseOptions(int argc, char** argv, std::string& error,
                                          const LaunchOptions& defaults = LaunchOptions());
std::string helpText();
// What the options make of a run: the machine, the card, the log, the policy.
RunSettings runSettings(const LaunchOptions& options);
// A run with a start point that reaches it at `from`: --seconds (other than a recording's, which
// bounds its own stretch) ends the run that long after. Gives the end, 0 for none.
platform::EmuTime boundFrom(const LaunchOptions& options, Run& run, platform::EmuTime from);

// Runs the program on the exact machine, unpaced; gives the process exit code.
int runHeadless(const LaunchOptions& options, ProgramEntry entry);
// Runs it in a window with sound, paced by the sound device (app/windowed_run.cpp).
int runWindowed(const LaunchOptions& options, ProgramEntry entry);

int runLauncher(int argc, char** argv, ProgramEntry entry);

}  // namespace app

// The window's settings, remembered from one run to the next in a small text file of
// "key = value" lines ($XDG_CONFIG_HOME/tidepool/tidepool.conf): fullscreen, window size, scale,
// volume, the window's own volume, blending and the sound device. A window run starts from them, the command line over
// them, and writes them back as they stand when the window closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The ranges the command line and the file accept alike.
constexpr int kMostVolumePercent = 400;
constexpr int kFullWindowVolumePercent = 100;
constexpr int kMostScale = 16;
constexpr int kSmallestWindowWidth = 320;  // the window's minimum: one picture at 4:3
constexpr int kSmallestWindowHeight = 240;
constexpr int kLargestWindowSide = 16384;

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A field the file does not set is left to the command line and the defaults.
struct Settings {
  std::optional<bool> fullscreen;
  std::optional<WindowSize> windowSize;    // the window (not fullscreen) as it was last left
  std::optional<int> scale;                // a window of scale × 320×240, where no size is remembered
  std::optional<int> volumePercent;
  std::optional<int> windowVolumePercent;  // the device's gain, + and − in the window; unset: 100
  std::optional<bool> blend;               // mix the refreshes a host frame covers
  std::optional<std::string> audioDriver;  // SDL's name for it ("pulseaudio", "alsa")
  std::optional<std::string> audioDevice;  // as --list-audio-devices names it
  bool operator==(const Settings&) const = default;
};

// $XDG_CONFIG_HOME/tidepool/tidepool.conf, with ~/.config where that is unset or relative;
// empty without a home. `home` and `configHome` stand for $HOME and $XDG_CONFIG_HOME.
std::string settingsPath(const std::string& home, const std::string& configHome);
std::string settingsPath();

// The settings in a file's text. A line that is neither blank, a # comment nor a known key
// with a usable value is skipped and named in `problems` as "FILE:LINE: why"; where a key is
// given twice, the later line holds.
Settings parseSettings(const std::string& text, const std::string& fileName, std::vector<std::string>& problems);
// The settings in the file at `path`; a missing file holds none, one that cannot be read is a
// problem as a bad line is.
Settings loadSettings(const std::string& path, std::vector<std::string>& problems);

// `previous` (the file's text) with `settings` written into it: each key on the line that set
// it, keys it lacked appended, an unset key's line removed, and comments and lines the program
// does not know kept as they are.
std::string settingsText(const Settings& settings, const std::string& previous);
// Writes `settings` into the file at `path` atomically (a new file beside it, renamed over
// it), making its folders if needed. Gives "" or why it could not; the old file then stays.
std::string saveSettings(const std::string& path, const Settings& settings);

// Why `name` cannot be a driver's or device's name in the file (a control character would
// break its line); "" when it can.
std::string whyNotAName(const std::string& name);

// "fullscreen = yes, volume = 50", the keys that are set, for --verbose; "none" when none is.
std::string describeSettings(const Settings& settings);

}  // namespace app

/*
 * Carries window settings from the file into the launch options and back again. On the way in, the
 * loaded values replace the built-in defaults and argv is parsed a second time over them, so an
 * explicit argument wins. On the way out, the options the run had and the closing window merge
 * into one Settings, saved to the path kept in the options since the start.
 */
#include "app/remembered_settings.h"

#include <cstdio>

namespace app {

LaunchOptions optionsFrom(const Settings& s) {
  LaunchOptions o;
  o.fullscreen = s.fullscreen.value_or(o.fullscreen);
  if (s.windowSize) o.windowSize = *s.windowSize;
  else o.scale = s.scale.value_or(o.scale);  // a file written by the window never holds both
  o.card.volumePercent = s.volumePercent.value_or(o.card.volumePercent);
  o.windowVolumePercent = s.windowVolumePercent.value_or(o.windowVolumePercent);
  o.blend = s.blend.value_or(o.blend);
  o.audioDriver = s.audioDriver.value_or(o.audioDriver);
  o.audioDevice = s.audioDevice.value_or(o.audioDevice);
  return o;
}

LaunchOptions rememberedOptions(int argc, char** argv, const LaunchOptions& plain) {
  std::string path = settingsPath();
  // Returning plain leaves settingsFile as it came; while that is empty, rememberSettings writes
  // nothing at close either.
  if (plain.noConfig || path.empty()) return plain;
  std::vector<std::string> problems;
  Settings settings = loadSettings(path, problems);
  for (const std::string& problem : problems) std::fprintf(stderr, "tidepool: %s\n", problem.c_str());
  std::string error;
  std::optional<LaunchOptions> options = parseOptions(argc, argv, error, optionsFrom(settings));
  if (!options) return plain;  // read once already: cannot fail now
  options->settingsFile = path;
  if (options->verbose) {
    // Both sizes are left equal, so settingsAtClose takes its branch for a window not resized and
    // describes the size or scale in the options.
    WindowAtClose opening{options->fullscreen, {}, {}, options->card.volumePercent, options->windowVolumePercent};
    std::fprintf(stderr, "tidepool: settings: %s (remembered in %s)\n",
                 describeSettings(settingsAtClose(*options, opening)).c_str(), path.c_str());
  }
  return *options;
}

Settings settingsAtClose(const LaunchOptions& ran, const WindowAtClose& closing) {
  Settings s;
  s.fullscreen = closing.fullscreen;
  // At most one of size and scale is set. Opened at 1280 × 960 and closed at 1000 × 750, the size
  // is stored; left alone at scale 2, the scale is.
  if (closing.windowed != closing.opened) s.windowSize = closing.windowed;
  else if (ran.windowSize.width > 0) s.windowSize = ran.windowSize;
  else if (ran.scale > 0) s.scale = ran.scale;
  s.volumePercent = closing.volumePercent;
  // The device's own gain only where + or − moved it from full: a file that never had it stays
  // as it was, and going back to full takes the line out again.
  if (closing.windowVolumePercent != kFullWindowVolumePercent) s.windowVolumePercent = closing.windowVolumePercent;
  s.blend = ran.blend;
  if (!ran.audioDriver.empty()) s.audioDriver = ran.audioDriver;
  if (!ran.audioDevice.empty()) s.audioDevice = ran.audioDevice;
  return s;
}

void rememberSettings(const LaunchOptions& ran, const WindowAtClose& closing) {
  if (ran.settingsFile.empty()) return;
  std::string error = saveSettings(ran.settingsFile, settingsAtClose(ran, closing));
  if (!error.empty()) std::fprintf(stderr, "tidepool: the settings are not remembered: %s\n", error.c_str());
  else if (ran.verbose) std::fprintf(stderr, "tidepool: settings remembered in %s\n", ran.settingsFile.c_str());
}

}  // namespace app

// A window run and its settings file: the remembered settings are the defaults the command
// line is read over, and what the run ends with (the window as the user left it) is written
// back when it closes.
#pragma once

#include "app/launcher.h"
#include "app/settings.h"

namespace app {

// The options `settings` stand for, where the command line says nothing.
LaunchOptions optionsFrom(const Settings& settings);

// The options of a window run: argv read again over the settings in the file, whose problems
// are said on standard error; `settingsFile` names the file. With --no-config, or without a
// home to keep the file in, `plain` as it is.
LaunchOptions rememberedOptions(int argc, char** argv, const LaunchOptions& plain);

// The window as the run leaves it.
struct WindowAtClose {
  bool fullscreen = false;
  WindowSize opened;    // the window's size when it opened
  WindowSize windowed;  // and out of fullscreen at the end
  int volumePercent = 100;
  int windowVolumePercent = kFullWindowVolumePercent;  // + and −, not the mute
};

// The settings a window run leaves: those it ran with, the window as it closed. A window
// still of the size it opened with keeps the choice that made it (a scale, a remembered
// size); one the user resized is remembered by its size.
Settings settingsAtClose(const LaunchOptions& ran, const WindowAtClose& closing);

// Writes the settings into ran.settingsFile, if the run has one; a file that cannot be
// written is said on standard error and changes nothing else.
void rememberSettings(const LaunchOptions& ran, const WindowAtClose& closing);

}  // namespace app

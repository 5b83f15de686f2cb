// What a key on the host keyboard means: a host command (which never reaches the emulated
// keyboard) or a keystroke for the BIOS. Printable characters arrive as SDL text input (so the
// host's layout and Shift apply); the keys without text arrive here as key presses.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace platform {

enum class HostCommand {
  None, ToggleFullscreen, SaveScreenshot, TogglePause,
  // The transport's
  SeekBack, SeekForward, SeekBackFar, SeekForwardFar, PreviousScene, NextScene, SeekStart,
  VolumeUp, VolumeDown, ToggleMute,
};

struct KeyMeaning {
  HostCommand command = HostCommand::None;
  std::optional<uint8_t> ascii;  // the BIOS's ASCII code for a key press without text
  bool modifier = false;         // Shift, Ctrl, Alt and the like alone: not a keystroke
};

// A key press: Alt+Enter and F11 toggle fullscreen, Ctrl+F5 saves a screenshot, Pause (with or
// without Alt) and Space pause and resume; Left and Right seek 5 s (with Shift 30 s), Page Up
// and Page Down to the scene before and after, Home to the start; + and - set the volume, M
// mutes. Enter, Escape, Backspace and Tab give their control codes; a modifier alone is no
// keystroke.
KeyMeaning interpretKeyPress(SDL_Keycode key, uint16_t modifiers);
// Text input (UTF-8): the ASCII character it is, if it is one and no host key types it (the
// space, +, -, = and m stay the transport's).
std::optional<uint8_t> interpretText(const char* utf8);

}  // namespace platform

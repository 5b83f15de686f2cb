/*
 * Sorts host keyboard input into host commands, ASCII codes and bare modifiers. Neither function
 * keeps any state. interpretKeyPress() takes key codes and interpretText() takes typed text, and
 * one press can reach both, so the keys that the first turns into commands have their characters
 * refused by the second.
 */
#include "platform/host/window/host_keys.h"

#include <cstring>

namespace platform {

// The first match wins, so Alt+Enter has to be tested before plain Enter, which gives 0x0D. A key
// that matches nothing returns the default meaning: no command, no code, no modifier.
KeyMeaning interpretKeyPress(SDL_Keycode key, uint16_t modifiers) {
  KeyMeaning m;
  bool alt = modifiers & KMOD_ALT;
  bool ctrl = modifiers & KMOD_CTRL;
  bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
  if ((alt && enter) || key == SDLK_F11) {
    m.command = HostCommand::ToggleFullscreen;
  } else if (ctrl && key == SDLK_F5) {
    m.command = HostCommand::SaveScreenshot;
  } else if (key == SDLK_PAUSE || key == SDLK_SPACE) {
    m.command = HostCommand::TogglePause;
  } else if (key == SDLK_LEFT || key == SDLK_RIGHT) {
    bool far = modifiers & KMOD_SHIFT;
    if (key == SDLK_LEFT) m.command = far ? HostCommand::SeekBackFar : HostCommand::SeekBack;
    else m.command = far ? HostCommand::SeekForwardFar : HostCommand::SeekForward;
  } else if (key == SDLK_PAGEUP) {
    m.command = HostCommand::PreviousScene;
  } else if (key == SDLK_PAGEDOWN) {
    m.command = HostCommand::NextScene;
  } else if (key == SDLK_HOME) {
    m.command = HostCommand::SeekStart;
  } else if (key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS) {
    m.command = HostCommand::VolumeUp;
  } else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) {
    m.command = HostCommand::VolumeDown;
  } else if (key == SDLK_m && !ctrl && !alt) {
    m.command = HostCommand::ToggleMute;
  } else if (enter) {
    m.ascii = 0x0D;
  } else if (key == SDLK_ESCAPE) {
    m.ascii = 0x1B;
  } else if (key == SDLK_BACKSPACE) {
    m.ascii = 0x08;
  } else if (key == SDLK_TAB) {
    m.ascii = 0x09;
  } else {
    switch (key) {
      case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
      case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
      case SDLK_SCROLLLOCK:
        m.modifier = true;
        break;
      default:
        break;
    }
  }
  return m;
}

std::optional<uint8_t> interpretText(const char* utf8) {
  // One byte means one ASCII character; an accented letter takes two or more bytes in UTF-8 and is
  // refused.
  if (!utf8 || std::strlen(utf8) != 1) return std::nullopt;
  auto c = uint8_t(utf8[0]);
  if (c < 0x20 || c >= 0x7F) return std::nullopt;
  switch (c) {
    // Shift+M still arrives as the key SDLK_m, so both cases of the letter are refused here.
    case ' ': case '+': case '-': case '=': case 'm': case 'M': return std::nullopt;
    default: break;
  }
  return c;
}

}  // namespace platform

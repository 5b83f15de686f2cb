#include "platform/host/window/host_keys.h"

#include <cstring>

namespace platform {

KeyMeaning interpretKeyPress(SDL_Keycode key, uint16_t modifiers) {
  KeyMeaning m;
  bool alt = modifiers & KMOD_ALT;
  bool ctrl = modifiers & KMOD_CTRL;
  bool enter = key == SDLK_RETURN || key == SDLK_KP_ENTER;
  if ((alt && enter) || key == SDLK_F11) {
    m.command = HostCommand::ToggleFullscreen;
  } else if (ctrl && key == SDLK_F5) {
    m.command = HostCommand::SaveScreenshot;
  } else if (key == SDLK_PAUSE) {
    m.command = HostCommand::TogglePause;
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
  if (!utf8 || std::strlen(utf8) != 1) return std::nullopt;
  auto c = uint8_t(utf8[0]);
  if (c < 0x20 || c >= 0x7F) return std::nullopt;
  return c;
}

}  // namespace platform

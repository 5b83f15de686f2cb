// The window's choices that need no display: what a host key means, and where OpenGL is a
// rasteriser on the CPU, so that the picture is scaled in software instead.
#include <gtest/gtest.h>

#include "platform/host/window/host_keys.h"
#include "platform/host/window/presenter.h"

namespace {

// The renderer names are sample strings, so no GL context is needed. The Radeon row holds "LLVM
// 15.0.6" just as the llvmpipe row does, yet expects false: matching on "LLVM" alone would send a
// hardware driver to software scaling.
TEST(Presenter, DrawsInSoftwareOnlyWhereOpenGlIsARasteriserOnTheCpu) {
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true}, {"softpipe", true}, {"Mesa DRI swrast", true},
      {"Software Rasterizer", true}, {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false}, {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
  // A null name has to give false without being read as a string; glGetString returns null on an
  // error.
  EXPECT_FALSE(platform::isSoftwareRasteriser(nullptr));
}

// One press can arrive twice, as a key and as text. Space is the pause command in
// interpretKeyPress, so interpretText has to drop " " as well, or a single press would both pause
// and type.
TEST(HostKeys, HostCommandsNeverBecomeKeystrokes) {
  struct Case {
    SDL_Keycode key;
    // SDL keeps separate bits for the left and right modifier keys, hence rows with either side.
    uint16_t mod;
    platform::HostCommand command;
    int ascii;  // -1: none
    bool modifier = false;
  };
  // Rows that repeat a key pin down what the modifier decides: Return alone gives 0x0D but with
  // Alt toggles fullscreen, and m mutes alone but does nothing with Ctrl.
  const Case cases[] = {
      {SDLK_RETURN, KMOD_LALT, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_KP_ENTER, KMOD_RALT, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_F11, KMOD_NONE, platform::HostCommand::ToggleFullscreen, -1},
      {SDLK_F5, KMOD_LCTRL, platform::HostCommand::SaveScreenshot, -1},
      {SDLK_F5, KMOD_NONE, platform::HostCommand::None, -1},
      {SDLK_PAUSE, KMOD_NONE, platform::HostCommand::TogglePause, -1},
      {SDLK_PAUSE, KMOD_LALT, platform::HostCommand::TogglePause, -1},
      {SDLK_SPACE, KMOD_NONE, platform::HostCommand::TogglePause, -1},
      {SDLK_LEFT, KMOD_NONE, platform::HostCommand::SeekBack, -1},
      {SDLK_RIGHT, KMOD_NONE, platform::HostCommand::SeekForward, -1},
      {SDLK_LEFT, KMOD_LSHIFT, platform::HostCommand::SeekBackFar, -1},
      {SDLK_RIGHT, KMOD_RSHIFT, platform::HostCommand::SeekForwardFar, -1},
      {SDLK_PAGEUP, KMOD_NONE, platform::HostCommand::PreviousScene, -1},
      {SDLK_PAGEDOWN, KMOD_NONE, platform::HostCommand::NextScene, -1},
      {SDLK_HOME, KMOD_NONE, platform::HostCommand::SeekStart, -1},
      {SDLK_EQUALS, KMOD_LSHIFT, platform::HostCommand::VolumeUp, -1},
      {SDLK_KP_PLUS, KMOD_NONE, platform::HostCommand::VolumeUp, -1},
      {SDLK_MINUS, KMOD_NONE, platform::HostCommand::VolumeDown, -1},
      {SDLK_m, KMOD_NONE, platform::HostCommand::ToggleMute, -1},
      {SDLK_m, KMOD_LCTRL, platform::HostCommand::None, -1},
      {SDLK_RETURN, KMOD_NONE, platform::HostCommand::None, 0x0D},
      {SDLK_ESCAPE, KMOD_NONE, platform::HostCommand::None, 0x1B},
      {SDLK_BACKSPACE, KMOD_NONE, platform::HostCommand::None, 0x08},
      {SDLK_a, KMOD_NONE, platform::HostCommand::None, -1},  // arrives as text input
      {SDLK_LCTRL, KMOD_LCTRL, platform::HostCommand::None, -1, true},
      {SDLK_RSHIFT, KMOD_RSHIFT, platform::HostCommand::None, -1, true},
  };
  for (const Case& c : cases) {
    platform::KeyMeaning m = platform::interpretKeyPress(c.key, c.mod);
    EXPECT_EQ(m.command, c.command) << c.key;
    // A missing character is flattened to -1, so one int column covers both outcomes.
    EXPECT_EQ(m.ascii ? int(*m.ascii) : -1, c.ascii) << c.key;
    EXPECT_EQ(m.modifier, c.modifier) << c.key;
  }
  // Printable characters take this path, since a plain letter key gives no ascii above.
  EXPECT_EQ(platform::interpretText("3"), uint8_t('3'));
  // The transport's keys never reach the emulated keyboard as text either.
  for (const char* key : {" ", "+", "-", "=", "m", "M"}) EXPECT_EQ(platform::interpretText(key), std::nullopt) << key;
  // In UTF-8 this is two bytes, both above 0x7F; neither may pass as a keystroke.
  EXPECT_EQ(platform::interpretText("\xC3\xA9"), std::nullopt);  // é is not ASCII
  EXPECT_EQ(platform::interpretText(""), std::nullopt);
}

}  // namespace

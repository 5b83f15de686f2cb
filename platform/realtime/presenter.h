// The window and what it shows: the newest picture at each host refresh, at 4:3 and sharp
// (see picture_geometry.h), letterboxed in a resizable window or on the whole screen.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/realtime/picture_geometry.h"
#include "platform/vga.h"

namespace platform {

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // window of scale × 320×240; 0: the largest that fits the desktop
  bool verbose = false;
};

class Presenter {
 public:
  // Opens the window; check ok() (error() says why not).
  explicit Presenter(const WindowOptions& options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  bool ok() const { return renderer_ != nullptr; }
  const std::string& error() const { return error_; }

  // Draws `picture` and presents it; waits for the host's vertical sync where the display
  // grants it, and otherwise for one display period since the previous frame. `changed`: the
  // picture differs from the previous call's; when it does not and the window shows it already,
  // nothing is drawn and the call returns after a few milliseconds or at the next event.
  void present(const RgbFrame& picture, bool changed);
  void toggleFullscreen();
  // The window's content must be drawn again (it was resized, exposed or its targets reset).
  void invalidate();
  // The display's refresh rate as the system reports it (60 when it does not say).
  int displayHz() const { return displayHz_; }
  uint32_t windowId() const { return SDL_GetWindowID(window_); }

 private:
  bool prepareTextures(int nativeWidth, int nativeHeight, const PictureLayout& layout);
  void waitForNextFrame();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;     // the native picture
  SDL_Texture* prescaled_ = nullptr;  // enlarged by whole factors, nearest neighbour
  int sourceW_ = 0, sourceH_ = 0;
  int prescaledW_ = 0, prescaledH_ = 0;
  bool uploaded_ = false;             // the source texture holds the picture
  bool prescaledFilled_ = false;      // the prescaled texture holds it enlarged
  bool stale_ = true;                 // the window does not show the picture yet
  bool targets_ = false;              // the renderer can draw into textures
  bool vsync_ = false;
  int displayHz_ = 60;
  int64_t framePeriodNs_ = 1000000000 / 60;
  int64_t lastFrameNs_ = 0;
  std::string error_;
};

}  // namespace platform

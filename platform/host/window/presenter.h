// The window and what it shows: the newest picture at each host refresh, at 4:3 and sharp
// (see picture_geometry.h), letterboxed in a resizable window or on the whole screen.
//
// Two ways to draw: with a GPU, through SDL's renderer (two textures: the native picture and
// its whole-factor enlargement, then one linear fit), in step with the display's vertical sync;
// without one (a rasteriser in software, a virtual X server), the GPU's work done in software
// costs more than the picture is worth, so the picture is scaled straight into the window's
// own surface by SharpScaler, and only its place on screen is sent to the display.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/host/picture/picture_geometry.h"
#include "platform/host/picture/sharp_scaler.h"
#include "platform/host/picture/rgb_frame.h"

namespace platform {

// What the host draws over the picture (the transport's bar): straight-alpha 0xAARRGGBB pixels
// for a place in the window.
struct Overlay {
  Rect place;
  std::vector<uint32_t> argb;
};

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // window of scale × 320×240; 0: the largest that fits the desktop
  int width = 0;  // instead, a window of this size (one remembered), made to fit the desktop
  int height = 0;
  bool verbose = false;
};

class Presenter {
 public:
  // Opens the window; check ok() (error() says why not).
  explicit Presenter(const WindowOptions& options);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  bool ok() const { return renderer_ != nullptr || surfacePath_; }
  const std::string& error() const { return error_; }

  // Waits until the next display frame is due.
  void waitForFrame();
  // At a due frame: draws `picture` and presents it, where the display grants it in step with
  // its vertical sync. `changed`: the picture differs from the previous call's; when it does not
  // and the window shows it already, nothing is drawn.
  // `overlay` (or null) is drawn over it; `overlayChanged`: it differs from the previous call's.
  void present(const RgbFrame& picture, bool changed, const Overlay* overlay = nullptr, bool overlayChanged = false);
  // Where a picture of this native size lies in the window now.
  Rect picturePlace(int nativeWidth, int nativeHeight) const;
  // Fullscreen hides the mouse cursor; a window shows it.
  void toggleFullscreen();
  bool fullscreen() const;
  // The window's size out of fullscreen: as it is, or as it was before fullscreen began.
  void windowedSize(int& width, int& height) const;
  // The window's icon: straight RGBA pixels (0xAARRGGBB), `size` × `size`.
  void setIcon(const std::vector<uint32_t>& argb, int size);
  // The window's content must be drawn again (it was resized, exposed or its targets reset).
  void invalidate();
  // The display's refresh rate as the system reports it (60 when it does not say).
  int displayHz() const { return displayHz_; }
  uint32_t windowId() const { return SDL_GetWindowID(window_); }
  // True when the picture is drawn in software into the window's surface.
  bool drawsInSoftware() const { return surfacePath_; }

 private:
  bool prepareTextures(int nativeWidth, int nativeHeight, const PictureLayout& layout);
  void drawWithRenderer(const RgbFrame& picture, bool changed, const Overlay* overlay, bool overlayChanged);
  void drawIntoSurface(const RgbFrame& picture, const Overlay* overlay, bool overlayChanged);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;     // the native picture
  SDL_Texture* prescaled_ = nullptr;  // enlarged by whole factors, nearest neighbour
  SDL_Texture* overlay_ = nullptr;    // the overlay's pixels
  int overlayW_ = 0, overlayH_ = 0;
  int sourceW_ = 0, sourceH_ = 0;
  int prescaledW_ = 0, prescaledH_ = 0;
  bool uploaded_ = false;             // the source texture holds the picture
  bool prescaledFilled_ = false;      // the prescaled texture holds it enlarged
  bool stale_ = true;                 // the window does not show the picture yet
  bool targets_ = false;              // the renderer can draw into textures
  bool vsync_ = false;
  bool surfacePath_ = false;          // drawing into the window's surface
  SharpScaler scaler_{0, 0};          // for the surface: to the picture's place
  std::vector<uint32_t> converted_;   // the scaled picture where the surface is not 32-bit RGB
  SDL_Surface* surface_ = nullptr;    // the surface drawn into last
  Rect placed_;                       // and the picture's place in it
  RgbFrame drawn_;                    // the picture drawn there last
  bool overlaid_ = false;             // with an overlay over it
  int windowedW_ = 0, windowedH_ = 0;  // the size to go back to from fullscreen
  int displayHz_ = 60;
  int64_t framePeriodNs_ = 1000000000 / 60;
  int64_t dueNs_ = 0;  // when the next frame is to be drawn
  std::string error_;
};

// True when an OpenGL renderer string names a rasteriser that runs on the CPU (Mesa's llvmpipe
// and softpipe, the older swrast, a "Software Rasterizer").
bool isSoftwareRasteriser(const char* glRenderer);

}  // namespace platform

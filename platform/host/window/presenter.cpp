/*
 * Opens the window and puts pictures into it, with an optional overlay on top. The constructor
 * settles on one of two ways to draw: an SDL renderer, or pixels scaled straight into the window's
 * surface. For each frame, waitForFrame() sleeps until dueNs_, then present() draws if something
 * changed and sets the next dueNs_. Both ways keep what they drew last, as textures or as a copy
 * of the picture, to save work on the next frame; invalidate() forces a redraw. If the constructor
 * fails, error_ says why.
 */
#include "platform/host/window/presenter.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/window/display_identity.h"
#include "platform/host/window/host_clock.h"

namespace platform {

namespace {

constexpr int kBaseWidth = 320;
constexpr int kBaseHeight = 240;
constexpr int kDefaultRefreshHz = 60;
constexpr double kDesktopShare = 0.9;  // the default window leaves room for panels and borders

// The largest whole multiple of the base size that fits in nine tenths of the usable desktop. With
// 1920x1040 usable, the width allows 1728 / 320 = 5 and the height 936 / 240 = 3, so the scale is
// 3 and the window 960x720. A desktop too small for even one still gets 1, and one of unknown size
// gets 2.
int defaultScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  int byWidth = int(usable.w * kDesktopShare) / kBaseWidth;
  int byHeight = int(usable.h * kDesktopShare) / kBaseHeight;
  return std::max(1, std::min(byWidth, byHeight));
}

// A window of the size asked for, no larger than the desktop leaves for it.
void fitToDesktop(int& width, int& height) {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
  // The base size is applied last, so it wins over a desktop that is smaller still.
  width = std::max(kBaseWidth, std::min(width, usable.w));
  height = std::max(kBaseHeight, std::min(height, usable.h));
}

// The deadline is absolute, so a sleep that a signal interrupts can be started again with the same
// value without growing longer.
void sleepUntilNs(int64_t ns) {
  timespec at{time_t(ns / 1000000000), long(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The OpenGL renderer string of the context current on this thread ("" without one).
std::string glRendererName() {
  constexpr unsigned kGlRenderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  // glGetString needs a current context, so this is checked before the function is looked up.
  // Asking SDL for the address spares the program from linking to OpenGL itself.
  if (!SDL_GL_GetCurrentContext()) return "";
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

// Matches a part of the name, because the driver's string may carry more than the rasteriser's
// name, such as details in brackets after "llvmpipe". Null and the empty string count as not
// software.
bool isSoftwareRasteriser(const char* glRenderer) {
  static const char* const kNames[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
  if (!glRenderer) return false;
  for (const char* name : kNames) {
    if (std::strstr(glRenderer, name)) return true;
  }
  return false;
}

Presenter::Presenter(const WindowOptions& options) {
  int scale = options.scale > 0 ? options.scale : defaultScale();
  windowedW_ = kBaseWidth * scale;
  windowedH_ = kBaseHeight * scale;
  // An explicit size replaces the scaled one only when both of its sides are positive; one side
  // alone is ignored.
  if (options.width > 0 && options.height > 0) {
    windowedW_ = options.width;
    windowedH_ = options.height;
    fitToDesktop(windowedW_, windowedH_);
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("tidepool", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowedW_, windowedH_, flags);
  if (!window_) {
    error_ = std::string("cannot open a window: ") + SDL_GetError();
    return;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth, kBaseHeight);
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_RendererInfo info{};
  std::string drawnBy;
  // If this test or the creation fails, renderer_ stays null and the surface is tried below.
  if (displayMayHaveGpu(window_)) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  } else {
    drawnBy = "OpenGL, which the display has only in software";
  }
  if (renderer_) {
    SDL_GetRendererInfo(renderer_, &info);
    drawnBy = info.name;
    std::string gl = std::strncmp(info.name, "opengl", 6) == 0 ? glRendererName() : "";
    if (!gl.empty()) drawnBy += " (" + gl + ")";
    // The renderer has to go before the surface is asked for, since SDL does not allow both on one
    // window. drawnBy keeps its name, so that the verbose line can say what was turned down.
    if (std::strcmp(info.name, "software") == 0 || isSoftwareRasteriser(gl.c_str())) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (!renderer_) {
    // The window system's own buffer, not a texture drawn by a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    surfacePath_ = SDL_GetWindowSurface(window_) != nullptr;
    if (!surfacePath_) {
      // The last resort when the window gives no surface: SDL's own software renderer, which is
      // kept this time although it is of the kind rejected above.
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_) {
        SDL_GetRendererInfo(renderer_, &info);
        drawnBy = info.name;
      }
    }
  }
  if (!renderer_ && !surfacePath_) {
    error_ = std::string("cannot draw in the window: ") + SDL_GetError();
    return;
  }
  if (renderer_) {
    // info describes the renderer that was kept: each successful creation above fills it anew.
    targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
    vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  }
  SDL_DisplayMode mode;
  // Some displays report a rate of 0, which would divide by zero below. At 60 Hz the period comes
  // to 16,666,666 ns.
  int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : kDefaultRefreshHz;
  displayHz_ = hz;
  framePeriodNs_ = 1000000000 / hz;
  if (options.verbose) {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    std::string how = surfacePath_ ? "scaled in software into the window" + (drawnBy.empty() ? "" : ", not by " + drawnBy)
                                   : "renderer " + drawnBy + (vsync_ ? ", vsync" : ", no vsync") +
                                         (targets_ ? "" : ", no render targets (plain linear scaling)");
    std::fprintf(stderr, "tidepool: window %dx%d%s, video %s, picture %s, display %d Hz\n", w, h,
                 options.fullscreen ? " (fullscreen)" : "", SDL_GetCurrentVideoDriver(), how.c_str(), hz);
  }
  // Due at once, so the first waitForFrame() does not sleep.
  dueNs_ = monotonicNanoseconds();
  // There is no renderer to clear with on the surface path.
  if (surfacePath_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

// Textures belong to the renderer and the renderer to the window, so they go in that order. The
// window's surface is SDL's and goes with the window. Each pointer is tested because the
// constructor can stop early.
Presenter::~Presenter() {
  if (overlay_) SDL_DestroyTexture(overlay_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

// Makes the textures fit the picture and the layout, and keeps them while the sizes stay the same.
// With render targets the picture is enlarged in two steps: by whole factors with nearest
// filtering into prescaled_, then linearly to its place. A 320x200 picture with factors 3 and 4
// needs a 960x800 target. Returns false only if source_ cannot be made.
bool Presenter::prepareTextures(int nativeWidth, int nativeHeight, const PictureLayout& layout) {
  if (!source_ || sourceW_ != nativeWidth || sourceH_ != nativeHeight) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, nativeWidth, nativeHeight);
    // A new texture holds no picture yet. Clearing this makes the caller upload even an unchanged
    // picture, and the upload in turn refills prescaled_.
    uploaded_ = false;
    if (!source_) return false;
    sourceW_ = nativeWidth;
    sourceH_ = nativeHeight;
    // Without a prescale step the picture goes straight to the window, filtered linearly.
    SDL_SetTextureScaleMode(source_, targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  if (!targets_) return true;
  int w = nativeWidth * layout.prescaleX, h = nativeHeight * layout.prescaleY;
  if (!prescaled_ || prescaledW_ != w || prescaledH_ != h) {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!prescaled_) {
      // targets_ is not set again afterwards, so later frames do not retry the target.
      targets_ = false;  // fall back to one linear step
      SDL_SetTextureScaleMode(source_, SDL_ScaleModeLinear);
      return true;
    }
    prescaledW_ = w;
    prescaledH_ = h;
    prescaledFilled_ = false;
    SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
  }
  return true;
}

// One sleep a frame: the window's events wait for the end of the frame (at most a display
// period), which costs the thread no second wake-up to look at them.
void Presenter::waitForFrame() {
  // A deadline already past returns at once; present() sets the next one.
  if (monotonicNanoseconds() < dueNs_) sleepUntilNs(dueNs_);
}

namespace {

// Blends straight-alpha overlay pixels over 0x00RRGGBB ones; `origin` is where `target` lies
// in the window.
void blendOverlay(const Overlay& overlay, uint32_t* target, std::size_t pitch, const Rect& origin) {
  // Only the overlap of overlay and target is visited. An overlay at x = 10, 20 wide, over a
  // target that starts at 15 gives columns 15 to 29. Without an overlap the end is not above the
  // start and the loops do nothing.
  int x0 = std::max(overlay.place.x, origin.x), x1 = std::min(overlay.place.x + overlay.place.w, origin.x + origin.w);
  int y0 = std::max(overlay.place.y, origin.y), y1 = std::min(overlay.place.y + overlay.place.h, origin.y + origin.h);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* src = overlay.argb.data() + std::size_t(y - overlay.place.y) * std::size_t(overlay.place.w);
    // pitch counts pixels here, not bytes as SDL's pitches do.
    uint32_t* dst = target + std::size_t(y - origin.y) * pitch;
    for (int x = x0; x < x1; ++x) {
      uint32_t o = src[x - overlay.place.x], a = o >> 24;
      if (a == 0) continue;
      uint32_t& d = dst[x - origin.x];
      auto mix = [&](int shift) {
        uint32_t top = (o >> shift) & 0xFF, under = (d >> shift) & 0xFF;
        // Adding 127 rounds to the nearest value. White at alpha 128 over black gives (255 * 128 +
        // 127) / 255 = 128, and alpha 255 gives exactly the overlay's colour.
        return ((top * a + under * (255 - a) + 127) / 255) << shift;
      };
      // The top byte stays 0, as the target's format has it.
      d = mix(16) | mix(8) | mix(0);
    }
  }
}

}  // namespace

// The result is in the pixels that the drawing uses: the renderer's output can be larger than the
// window size on a high-DPI display, so each path asks its own source. It is an empty Rect while
// either size is unknown or zero.
Rect Presenter::picturePlace(int nativeWidth, int nativeHeight) const {
  int w = 0, h = 0;
  if (surfacePath_) SDL_GetWindowSize(window_, &w, &h);
  else SDL_GetRendererOutputSize(renderer_, &w, &h);
  if (w <= 0 || h <= 0 || nativeWidth <= 0 || nativeHeight <= 0) return {};
  return fitPicture(nativeWidth, nativeHeight, w, h).picture;
}

void Presenter::present(const RgbFrame& picture, bool changed, const Overlay* overlay, bool overlayChanged) {
  // The old deadline is kept so that the next can be counted from it rather than from the time
  // drawing ended.
  int64_t due = dueNs_, startNs = monotonicNanoseconds();
  bool draw = changed || stale_ || overlayChanged;
  if (draw) {
    if (surfacePath_) drawIntoSurface(picture, overlay, overlayChanged);
    else drawWithRenderer(picture, changed, overlay, overlayChanged);
    stale_ = false;
  }
  int64_t now = monotonicNanoseconds();
  // Time spent tells whether the present really waited, as the vsync flag alone does not. At 60
  // Hz, 4.2 ms or more counts as a wait, and the next picture is then due 8.3 ms after it.
  if (draw && !surfacePath_ && vsync_ && now - startNs >= framePeriodNs_ / 4) {
    // Drawing took a quarter frame or more: the present waited for the display's vertical sync.
    // Take the next picture half a frame later, so that it is drawn in time for the sync after.
    dueNs_ = now + framePeriodNs_ / 2;
    return;
  }
  // No sync to wait for (drawn in software, a minimised window, nothing new to draw): one frame
  // every display period, on a clock of its own.
  dueNs_ = due + framePeriodNs_;
  // When a whole period or more was missed, the count starts again from now, so lost frames are
  // not made up in a burst. With a period of 16 ms, a deadline of 100 met at 120 gives 116,
  // already past, and so 136.
  if (dueNs_ <= now) dueNs_ = now + framePeriodNs_;
}

// Rebuilds the whole window each time, because SDL does not promise that the back buffer survives
// a present. The textures do persist, so a change of the overlay alone needs no new upload of the
// picture.
void Presenter::drawWithRenderer(const RgbFrame& picture, bool changed, const Overlay* overlay, bool overlayChanged) {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // Without a complete picture the window stays black, but the overlay is still drawn.
  if (picture.complete() && outW > 0 && outH > 0) {
    PictureLayout layout = fitPicture(picture.width, picture.height, outW, outH);
    if (prepareTextures(picture.width, picture.height, layout)) {
      bool upload = changed || !uploaded_;
      if (upload) {
        SDL_UpdateTexture(source_, nullptr, picture.pixels.data(), picture.width * int(sizeof(uint32_t)));
        uploaded_ = true;
      }
      SDL_Rect place{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
      if (targets_) {
        // The enlarged copy is reused until the picture changes or invalidate() marks it as lost.
        if (upload || !prescaledFilled_) {
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
          // Drawing must go back to the window here, or the copy below would read from the texture
          // it is drawing into.
          SDL_SetRenderTarget(renderer_, nullptr);
          prescaledFilled_ = true;
        }
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &place);
      } else {
        SDL_RenderCopy(renderer_, source_, nullptr, &place);
      }
    }
  }
  if (overlay && overlay->place.w > 0 && overlay->place.h > 0) {
    if (!overlay_ || overlayW_ != overlay->place.w || overlayH_ != overlay->place.h) {
      if (overlay_) SDL_DestroyTexture(overlay_);
      overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, overlay->place.w,
                                   overlay->place.h);
      overlayW_ = overlay->place.w;
      overlayH_ = overlay->place.h;
      // The new texture is empty, so the pixels must be uploaded even if the caller reports no
      // change.
      overlayChanged = true;
      if (overlay_) SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
    }
    if (overlay_) {
      if (overlayChanged) SDL_UpdateTexture(overlay_, nullptr, overlay->argb.data(), overlay->place.w * int(sizeof(uint32_t)));
      SDL_Rect at{overlay->place.x, overlay->place.y, overlay->place.w, overlay->place.h};
      SDL_RenderCopy(renderer_, overlay_, nullptr, &at);
    }
  }
  SDL_RenderPresent(renderer_);
}

namespace {

// The first and the last row in which two pictures of one size differ; false when none does.
bool changedRows(const RgbFrame& a, const RgbFrame& b, int& first, int& last) {
  // Both pictures must be complete and of the same size; the caller checks this before the call.
  const std::size_t w = std::size_t(a.width);
  auto same = [&](int y) {
    return std::memcmp(&a.pixels[std::size_t(y) * w], &b.pixels[std::size_t(y) * w], w * sizeof(uint32_t)) == 0;
  };
  first = 0;
  while (first < a.height && same(first)) ++first;
  if (first == a.height) return false;
  // The search from the end needs no lower bound, since it stops at row `first` at the latest. If
  // only rows 50 to 149 changed, the result is 50 and 149.
  last = a.height - 1;
  while (same(last)) --last;
  return true;
}

}  // namespace

// Only the picture's place is drawn and sent, unless the surface is new, the window was
// exposed or the place moved: then the bars are cleared and the whole window sent. Of the
// place, only the rows that show the band of native rows that changed since the picture drawn
// last (a scene that leaves the top and the bottom of the screen alone sends only its middle).
void Presenter::drawIntoSurface(const RgbFrame& picture, const Overlay* overlay, bool overlayChanged) {
  // Fetched anew for every drawing, because SDL replaces the surface when the window is resized
  // and the old pointer is then no longer valid.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  PictureLayout layout = picture.complete() ? fitPicture(picture.width, picture.height, surface->w, surface->h) : PictureLayout{};
  const Rect& place = layout.picture;
  bool whole = stale_ || surface != surface_ || place != placed_ || place.w == 0;
  surface_ = surface;
  placed_ = place;
  // With this format the scaler can write its 32-bit pixels directly; others take a detour through
  // converted_.
  const bool rgb = surface->format->format == SDL_PIXELFORMAT_RGB888;
  if (place.w > 0 && place.h > 0 && (scaler_.outWidth() != place.w || scaler_.outHeight() != place.h)) {
    scaler_ = SharpScaler(place.w, place.h);
  }
  int firstRow = 0, endRow = place.h;
  // A band is enough only if the rows outside it are still right in the surface: same picture
  // size, same overlay, and a drawn_ that matches what was drawn. An overlay that appears, changes
  // or goes away may touch any row, so the whole place is drawn again.
  bool band = !whole && rgb && !overlayChanged && (overlay != nullptr) == overlaid_ && drawn_.width == picture.width &&
              drawn_.height == picture.height && drawn_.complete();
  int firstNative = 0, lastNative = picture.height - 1;
  if (band) {
    if (!changedRows(picture, drawn_, firstNative, lastNative)) return;  // the window shows it already
    scaler_.rowsShowing(picture.width, picture.height, firstNative, lastNative, firstRow, endRow);
    // The other rows are equal already, so copying the band alone makes drawn_ a full copy of the
    // picture.
    std::copy(picture.pixels.begin() + std::ptrdiff_t(firstNative) * picture.width,
              picture.pixels.begin() + std::ptrdiff_t(lastNative + 1) * picture.width,
              drawn_.pixels.begin() + std::ptrdiff_t(firstNative) * picture.width);
  } else {
    drawn_ = picture;
  }
  overlaid_ = overlay != nullptr;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    drawn_.width = 0;  // nothing drawn: the next picture is drawn whole
    return;
  }
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (place.w > 0 && place.h > 0 && endRow > firstRow) {
    // Steps in bytes to the top left pixel of the picture's place; the surface's pitch is in bytes
    // and may exceed the visible width.
    auto* at = static_cast<uint8_t*>(surface->pixels) + std::size_t(place.y) * std::size_t(surface->pitch) +
               std::size_t(place.x) * std::size_t(surface->format->BytesPerPixel);
    if (rgb) {
      auto* pixels = reinterpret_cast<uint32_t*>(at);
      std::size_t pitch = std::size_t(surface->pitch) / sizeof(uint32_t);
      scaler_.scaleInto(picture, firstRow, endRow, pixels + std::size_t(firstRow) * pitch, pitch);
      // Limits the blending to the rows just scaled. Rows outside the band already contain the
      // overlay, and blending them a second time would make its translucent parts denser.
      Rect drawn{place.x, place.y + firstRow, place.w, endRow - firstRow};
      if (overlay) blendOverlay(*overlay, pixels + std::size_t(firstRow) * pitch, pitch, drawn);
    } else {
      // A band requires the RGB888 format, so here the whole place is always scaled, blended and
      // then converted in one go.
      converted_.resize(std::size_t(place.w) * std::size_t(place.h));
      scaler_.scaleInto(picture, converted_.data(), std::size_t(place.w));
      if (overlay) blendOverlay(*overlay, converted_.data(), std::size_t(place.w), place);
      SDL_ConvertPixels(place.w, place.h, SDL_PIXELFORMAT_RGB888, converted_.data(), place.w * int(sizeof(uint32_t)),
                        surface->format->format, at, surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // The black bars lie outside the place, so after clearing them the entire window has to be sent.
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (endRow > firstRow) {
    SDL_Rect rect{place.x, place.y + firstRow, place.w, endRow - firstRow};
    SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }
}

// Draws nothing itself; the next present() does, even with an unchanged picture.
void Presenter::invalidate() {
  stale_ = true;
  prescaledFilled_ = false;  // render targets may lose their content with the window
}

bool Presenter::fullscreen() const {
  return SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// In fullscreen the window's current size is the desktop's, so the remembered size is given
// instead.
void Presenter::windowedSize(int& width, int& height) const {
  width = windowedW_;
  height = windowedH_;
  if (!fullscreen()) SDL_GetWindowSize(window_, &width, &height);
}

void Presenter::toggleFullscreen() {
  bool full = fullscreen();
  // Has to be read before the switch, after which SDL reports the fullscreen size.
  if (!full) SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  invalidate();
}

void Presenter::setIcon(const std::vector<uint32_t>& argb, int size) {
  // The surface below reads size * size pixels from the vector, so any other count is refused.
  if (argb.size() != std::size_t(size) * std::size_t(size)) return;
  // The surface borrows the vector's pixels, at 4 bytes each: a row of 48 takes 192 bytes. SDL
  // takes its own copy when the icon is set, so freeing the surface leaves both the icon and the
  // vector intact.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb.data()), size, size, 32, size * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

}  // namespace platform

/*
 * Shows pictures in an SDL window in up to two steps: the native picture is uploaded to source_,
 * enlarged into prescaled_ by whole factors, then drawn into the window with linear filtering.
 * present drives this, with prepareTextures remaking textures whose size no longer fits and
 * waitForNextFrame keeping the pace. The flags stale_, uploaded_ and prescaledFilled_ record which
 * step is out of date, so that only the work needed is repeated. Without render targets the source
 * is drawn straight to the window.
 */
#include "platform/realtime/presenter.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "platform/realtime/host_clock.h"

namespace platform {

namespace {

constexpr int kBaseWidth = 320;
constexpr int kBaseHeight = 240;
constexpr int kDefaultRefreshHz = 60;
constexpr double kDesktopShare = 0.9;  // the default window leaves room for panels and borders
constexpr int kIdlePollMs = 4;         // how often an unchanged screen looks for a new picture

// The largest whole scale that fits both ways, at least 1, or 2 when the desktop size is unknown.
// A usable area of 1920×1080 gives 1728 / 320 = 5 and 972 / 240 = 4, hence 4.
int defaultScale() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
  int byWidth = int(usable.w * kDesktopShare) / kBaseWidth;
  int byHeight = int(usable.h * kDesktopShare) / kBaseHeight;
  return std::max(1, std::min(byWidth, byHeight));
}

void sleepUntilNs(int64_t ns) {
  timespec at{time_t(ns / 1000000000), long(ns % 1000000000)};
  // The deadline is absolute, so resuming after a signal does not lengthen the wait, and one
  // already past returns at once.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace

Presenter::Presenter(const WindowOptions& options) {
  int scale = options.scale > 0 ? options.scale : defaultScale();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("tidepool", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kBaseWidth * scale,
                             kBaseHeight * scale, flags);
  if (!window_) {
    error_ = std::string("cannot open a window: ") + SDL_GetError();
    return;
  }
  SDL_SetWindowMinimumSize(window_, kBaseWidth, kBaseHeight);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  // window_ stays set here for the destructor to free; ok() looks at the renderer and so reports
  // the failure.
  if (!renderer_) {
    error_ = std::string("cannot draw in the window: ") + SDL_GetError();
    return;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  targets_ = info.flags & SDL_RENDERER_TARGETTEXTURE;
  vsync_ = info.flags & SDL_RENDERER_PRESENTVSYNC;
  SDL_DisplayMode mode;
  // The fallback also covers a reported rate of 0, which would otherwise divide by zero below. At
  // 60 Hz the period is 16 666 666 ns.
  int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : kDefaultRefreshHz;
  displayHz_ = hz;
  framePeriodNs_ = 1000000000 / hz;
  if (options.verbose) {
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    std::fprintf(stderr, "tidepool: window %dx%d%s, video %s, renderer %s, %s, display %d Hz%s\n", w, h,
                 options.fullscreen ? " (fullscreen)" : "", SDL_GetCurrentVideoDriver(), info.name, vsync_ ? "vsync" : "no vsync", hz,
                 targets_ ? "" : ", no render targets (plain linear scaling)");
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  lastFrameNs_ = monotonicNanoseconds();
}

// Textures go before the renderer, because destroying a renderer frees its textures too; the
// window goes last. The checks allow for a constructor that returned early.
Presenter::~Presenter() {
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

// Returns false only when there is no source texture; present then shows plain black. Sizes are
// recorded after a successful creation, and a null texture makes the next call try again.
bool Presenter::prepareTextures(int nativeWidth, int nativeHeight, const PictureLayout& layout) {
  if (!source_ || sourceW_ != nativeWidth || sourceH_ != nativeHeight) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, nativeWidth, nativeHeight);
    uploaded_ = false;
    if (!source_) return false;
    sourceW_ = nativeWidth;
    sourceH_ = nativeHeight;
    // Without a prescale step the picture goes straight to the window, filtered linearly.
    SDL_SetTextureScaleMode(source_, targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  }
  if (!targets_) return true;
  // Depends on the whole factors and not on the window size, so a resize that keeps the factors
  // keeps the texture. A 320×200 picture at factors 3 and 4 needs 960×800.
  int w = nativeWidth * layout.prescaleX, h = nativeHeight * layout.prescaleY;
  if (!prescaled_ || prescaledW_ != w || prescaledH_ != h) {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!prescaled_) {
      // Nothing sets targets_ again, so this lasts for the presenter's lifetime. present reads it
      // after this call and draws the current frame directly as well.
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

void Presenter::present(const RgbFrame& picture, bool changed) {
  // stale_ starts out true, so the first call draws even if the picture is not marked as changed.
  if (!changed && !stale_) {
    // The screen already shows this picture: look again shortly, or at once on an event.
    SDL_WaitEventTimeout(nullptr, kIdlePollMs);
    return;
  }
  stale_ = false;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  // A picture whose pixel count does not match its size is not drawn, but the cleared window is
  // still presented and the frame still paced.
  bool valid = picture.width > 0 && picture.height > 0 &&
               picture.pixels.size() == std::size_t(picture.width) * std::size_t(picture.height);
  if (valid && outW > 0 && outH > 0) {
    PictureLayout layout = fitPicture(picture.width, picture.height, outW, outH);
    if (prepareTextures(picture.width, picture.height, layout)) {
      // After a mere resize the source texture still holds the picture and is not uploaded again;
      // a newly made texture is filled even when the picture is unchanged.
      bool upload = changed || !uploaded_;
      if (upload) {
        SDL_UpdateTexture(source_, nullptr, picture.pixels.data(), picture.width * int(sizeof(uint32_t)));
        uploaded_ = true;
      }
      SDL_Rect place{layout.picture.x, layout.picture.y, layout.picture.w, layout.picture.h};
      if (targets_) {
        if (upload || !prescaledFilled_) {
          SDL_SetRenderTarget(renderer_, prescaled_);
          SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
          // Drawing must return to the window before the copy below, or the enlarged picture would
          // not reach it.
          SDL_SetRenderTarget(renderer_, nullptr);
          prescaledFilled_ = true;
        }
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &place);
      } else {
        SDL_RenderCopy(renderer_, source_, nullptr, &place);
      }
    }
  }
  SDL_RenderPresent(renderer_);
  waitForNextFrame();
}

// Where the display grants no vertical sync (a virtual X server, a minimised window), the
// present returns at once: wait out the display period instead of spinning.
void Presenter::waitForNextFrame() {
  int64_t now = monotonicNanoseconds();
  // Less than half a period since the last frame means that the present did not wait. At 60 Hz, a
  // return after 2 ms sleeps until 16.67 ms after the last frame.
  if (now - lastFrameNs_ < framePeriodNs_ / 2) {
    int64_t until = lastFrameNs_ + framePeriodNs_;
    sleepUntilNs(until);
    // Records the deadline and not the time of waking, so late wake-ups do not add up from frame
    // to frame.
    now = std::max(now, until);
  }
  lastFrameNs_ = now;
}

// uploaded_ is left alone: the next present refills the prescaled texture from the source without
// a new upload.
void Presenter::invalidate() {
  stale_ = true;
  prescaledFilled_ = false;  // render targets may lose their content with the window
}

void Presenter::toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  invalidate();
}

}  // namespace platform

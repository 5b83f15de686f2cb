// Where and how a native picture appears on the host: always at 4:3, sharp. It is first
// enlarged by whole factors with nearest-neighbour (each emulated pixel a block of host
// pixels), then fitted to its place with linear filtering, centred with black bars.
#pragma once

#include <vector>

#include "platform/host/picture/rgb_frame.h"

namespace platform {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct PictureLayout {
  Rect picture;       // the 4:3 area in the output, centred
  int prescaleX = 1;  // whole enlargement factors before the linear fit
  int prescaleY = 1;
};

// The layout of a nativeWidth × nativeHeight picture in an output of outWidth × outHeight.
// The prescaled picture is at least as large as its place (the linear step only shrinks, so it
// blurs at most one host pixel at each edge of an emulated pixel), within `maxTextureSize`.
PictureLayout fitPicture(int nativeWidth, int nativeHeight, int outWidth, int outHeight, int maxTextureSize = 8192);

// The size of a saved screenshot: 4:3 at about 1600 pixels wide, a whole multiple of the native
// width (1600 × 1200 for the 320-wide modes, 1440 × 1080 for text mode).
Rect screenshotSize(int nativeWidth, int nativeHeight);

// One output coordinate of the sharp scaling in software: the two native samples around it
// and the weight of the second (0 where both are the same native pixel).
struct ScaleTap {
  int first, second;
  float weight;
};
std::vector<ScaleTap> sharpScaleTaps(int native, int out);

// The same sharp scaling in software, for screenshots: `source` to width × height.
RgbFrame scaleSharp(const RgbFrame& source, int width, int height);

}  // namespace platform

// Renders a 320 x 200 picture for a 4:3 display: each pixel is 1.2 times taller than wide, so
// the screen spans x in -4/3..4/3 and y in -1..1 (up). Each pixel averages a grid of samples.
#pragma once

#include <functional>
#include <vector>

#include "tools/artwork/vec3.h"

namespace artwork {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;

// Display colours 0..1, rows from the top.
using RgbImage = std::vector<V3>;
// Linear scene radiance for a screen point.
using PixelShader = std::function<V3(double sx, double sy)>;

// The rows are shared among threads, each pixel computed on its own, so the picture does not
// depend on the number of threads.
RgbImage renderPicture(const PixelShader& shade);

// Scales a picture so that its brightest few pixels reach full white (never darker).
void stretchToWhite(RgbImage& image);

// Scene radiance to a display colour: a filmic shoulder, then the display gamma.
V3 toDisplay(V3 radiance);

// A pinhole camera: the ray direction through a screen point.
struct Camera {
  V3 eye, forward, right, up;
  double halfHeight;  // tan of half the vertical field of view
  static Camera lookAt(V3 eye, V3 target, double verticalFovDegrees);
  V3 ray(double sx, double sy) const { return normalize(forward + right * (sx * halfHeight) + up * (sy * halfHeight)); }
};

}  // namespace artwork

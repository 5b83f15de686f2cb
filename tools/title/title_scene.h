// The whole title picture in full colour: chrome letters with a soft shadow, standing on water
// that mirrors them with ripples, a gleam along the waterline and star glints on the chrome.
#pragma once

#include <vector>

#include "tools/title/shape_math.h"

namespace title {

// The colour at (u, v) in square units (components may exceed 1 where light adds up).
Rgb sceneColor(double u, double v);

// kWidth x kHeight pixels, row by row, each the mean of a grid of samples over its area,
// clamped to 0..1.
std::vector<Rgb> renderScene();

}  // namespace title

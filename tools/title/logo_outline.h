// The outline of the "TIDEPOOL" lettering, slit three times near its foot, as a signed distance
// field. Coordinates are square units: u runs right in pixel columns, v runs down in pixel rows
// times the pixel aspect, so the letters keep their shape on the 4:3 screen where a pixel is 1.2
// times taller than wide.
#pragma once

#include "tools/title/shape_math.h"

namespace title {

constexpr int kWidth = 171;
constexpr int kHeight = 76;
constexpr double kPixelAspect = 1.2;  // 320x200 shown at 4:3

constexpr double kLetterTop = 9 * kPixelAspect;  // room above for the glints
constexpr double kLetterHeight = 46;
constexpr double kWaterLine = kLetterTop + kLetterHeight;  // the letters stand on the water
constexpr double kSlant = 0.11;                            // italic lean, u per unit of height

// Distance from (u, v) to the nearest letter edge: negative inside, positive outside. Far from
// every letter the value is only a lower bound (at least kFar).
double logoDistance(double u, double v);
constexpr double kFar = 8;

// Where the point (x, y) of letter `index` (0..7, x right and y down from the top left of
// the upright glyph) lies in the picture.
Vec2 glyphToLogo(int index, double x, double y);

// The outward unit normal of the outline near (u, v), from central differences.
Vec2 logoNormal(double u, double v);

}  // namespace title

// The chrome of the letters: a bevelled face that mirrors a sky above a sea, lit from the
// upper left.
#pragma once

#include "tools/title/shape_math.h"

namespace title {

// The colour of the mirrored world in the direction t: 0 is the top of the letters, 1 their
// foot; the horizon sits a little above the middle.
Rgb environment(double t);

// The letter surface at height v (square units) for a point `depth` inside the outline, whose
// outward edge normal is `outward`.
Rgb chromeColor(double v, double depth, Vec2 outward);

}  // namespace title

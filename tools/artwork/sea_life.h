// Distance functions and colours of the creatures and shells in the pictures. Each is given in
// its own frame: lying on the ground (y up), centred on the origin.
#pragma once

#include "tools/artwork/vec3.h"

namespace artwork {

// Five arms of reach `size`, a low knobbly dome.
double starfishDistance(V3 q, double size);
V3 starfishColour(V3 q, double size, V3 base);

// A spiral shell of length `size` along +x, aperture at x = 0 and apex at x = size.
double spiralShellDistance(V3 q, double size);
V3 spiralShellColour(V3 q, double size);

// A ribbed scallop fan of radius `size`, hinge at the origin, opening toward +z.
double scallopDistance(V3 q, double size);
V3 scallopColour(V3 q, double size);

// Turns a point about the vertical axis (into an object's frame).
V3 turnY(V3 p, double angle);
// Turns a point about the x axis.
V3 turnX(V3 p, double angle);

}  // namespace artwork

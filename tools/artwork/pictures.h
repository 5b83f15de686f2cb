// The two full-screen pictures of the data file, as scene radiance per screen point.
#pragma once

#include "tools/artwork/vec3.h"

namespace artwork {

// A rock pool at low tide in the sun: rocks in front, a starfish and shells under clear
// water, the open sea and the sky behind.
V3 tidePoolRadiance(double sx, double sy);
// Under the sea, looking up a sandy slope between rocks toward the light: kelp, a spiral shell
// and a starfish on the sand, shafts of sunlight through the water.
V3 underwaterRadiance(double sx, double sy);

}  // namespace artwork

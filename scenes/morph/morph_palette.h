// The morph scene's depth ramp from black to light blue: dots take colour 128 + z/32.
#pragma once

#include "video/screen.h"

extern const Palette MorphPalette;

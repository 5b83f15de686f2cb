// The DAC contents a BIOS mode set loads, as 6-bit R, G, B triples.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

using DacTable = std::array<uint8_t, 768>;

// Mode 3: the 64 colours of the EGA's rgbRGB scheme (bits 0-2 two thirds of blue, green, red;
// bits 3-5 one third), so the text attribute palette (0-5, 14h, 7, 38h-3Fh) picks the 16 PC
// colours. The other 192 entries are black.
DacTable textModeDac();
// Mode 0Dh: 64 entries where bits 0-2 give the colour and bit 4 the intensity (the EGA's
// 200-line scheme), so attribute palette values 0-7 and 10h-17h are the 16 PC colours.
DacTable planar16Dac();
// Mode 13h: the 16 PC colours, 16 greys, 9 rings of 24 hues (three intensities, each at three
// saturations), 8 black.
DacTable packed256Dac();

}  // namespace platform

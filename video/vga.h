// The VGA operations all drawing goes through: BIOS mode sets, the unchained 320x400 recipe,
// plane selection, display start, the retrace wait and the DAC.
#pragma once

#include <array>
#include <cstdint>

// 256 entries of R, G, B, each a 6-bit DAC level 0..63.
using Palette = std::array<uint8_t, 768>;

void setTextMode();
void setMode13h();
void setMode0Dh();
void setUnchained320x400();
void setPlaneMask(uint8_t mask);
void setReadPlane(uint8_t plane);
void setDisplayStart(uint16_t address);
void waitVerticalRetrace();
// `count` entries from `first` on: R, G, B of each.
void writeDac(uint8_t first, const uint8_t* values, int count);
void readDac(uint8_t first, uint8_t* values, int count);
void loadPalette(const Palette& palette);

// Palette transitions between the scenes, and the title picture. Every transition works on
// what the DAC holds: each step reads entries back, changes them and writes them, once per
// vertical retrace.
#pragma once

#include <cstdint>

#include "video/screen.h"

void fillDac(uint8_t value);
void drawTitlePicture();
void fadeInTitlePicture();
void fadeToBlackAndClear();
void fadeFromWhite(const Palette& target);
void invertThenFadeToBlack();
void invertThenFadeToViolet();
void brightenCycle();

/*
 * Fades and inverts the screen through the DAC's colours and draws the title picture. Most
 * transitions keep no copy of the palette: they read an entry back, change it and write it, so
 * each step builds on the last and the result depends on what the DAC held at the start. The title
 * fade-in computes its levels from the picture's own palette instead.
 */
#include "video/palette.h"

#include "platform/pc/pc.h"
#include "video/title_picture.h"

namespace {

constexpr uint32_t kTitleOrigin = 16075;  // row 50, column 75 of the 320-wide screen

// Every entry, each component that is at least 1 one step darker.
void darkenAllByOne() {
  uint8_t rgb[3];
  for (int entry = 0; entry < 256; ++entry) {
    readDac(uint8_t(entry), rgb, 1);
    for (uint8_t& c : rgb) {
      if (c >= 1) --c;
    }
    writeDac(uint8_t(entry), rgb, 1);
  }
}

// XOR with 0x3F turns a 6-bit level c into 63 - c, so black becomes white and 20 becomes 43.
void invertAll() {
  uint8_t rgb[3];
  for (int entry = 0; entry < 256; ++entry) {
    readDac(uint8_t(entry), rgb, 1);
    for (uint8_t& c : rgb) c ^= 0x3F;
    writeDac(uint8_t(entry), rgb, 1);
  }
}

uint8_t stepToward(uint8_t c, uint8_t target) {
  if (c < target) return uint8_t(c + 1);
  if (c > target) return uint8_t(c - 1);
  return c;
}

}  // namespace

void fillDac(uint8_t value) {
  uint8_t all[768];
  for (uint8_t& c : all) c = value;
  writeDac(0, all, 256);
}

void drawTitlePicture() {
  for (int r = 0; r < kTitleHeight; ++r) {
    pc::vgaWriteBlock(kTitleOrigin + 320u * uint32_t(r), &TitlePicture[std::size_t(kTitlePixelsOffset + kTitleWidth * r)],
                      kTitleWidth);
  }
}

void fadeInTitlePicture() {
  waitVerticalRetrace();
  // With every entry black, the picture stays invisible while its pixels are written.
  fillDac(0);
  drawTitlePicture();
  uint8_t step[768];
  for (int s = 63; s >= 0; --s) {
    waitVerticalRetrace();
    // A level of 40 stays 0 until s is 39, then climbs by one per retrace and reaches 40 at s = 0.
    for (int i = 0; i < 768; ++i) step[i] = uint8_t(TitlePicture[std::size_t(i)] > s ? TitlePicture[std::size_t(i)] - s : 0);
    writeDac(0, step, 256);
  }
}

void fadeToBlackAndClear() {
  for (int step = 0; step < 64; ++step) {
    waitVerticalRetrace();
    darkenAllByOne();
  }
  waitVerticalRetrace();
  pc::vgaFill(0, 0, kScreenBytes);
}

// Components only go down, so each must start at or above its target. From 63 to 0, 31 steps of
// two leave 1 and the 32nd step removes it.
void fadeFromWhite(const Palette& target) {
  uint8_t rgb[3];
  for (int step = 0; step < 32; ++step) {
    waitVerticalRetrace();
    for (int entry = 255; entry >= 0; --entry) {
      readDac(uint8_t(entry), rgb, 1);
      for (int k = 0; k < 3; ++k) {
        uint8_t t = target[std::size_t(entry * 3 + k)];
        if (rgb[k] == t) continue;
        rgb[k] = uint8_t(rgb[k] >= t + 2 ? rgb[k] - 2 : rgb[k] - 1);
      }
      writeDac(uint8_t(entry), rgb, 1);
    }
  }
}

void invertThenFadeToBlack() {
  waitVerticalRetrace();
  invertAll();
  for (int step = 0; step < 64; ++step) {
    waitVerticalRetrace();
    darkenAllByOne();
  }
  waitVerticalRetrace();
  // Enables all four planes for the clear.
  setPlaneMask(0x0F);
  pc::vgaFill(0, 0, kScreenBytes);
}

void invertThenFadeToViolet() {
  waitVerticalRetrace();
  invertAll();
  uint8_t rgb[3];
  // No 6-bit level is more than 63 from its target, so 64 steps bring every entry to (20, 0, 40).
  for (int step = 0; step < 64; ++step) {
    waitVerticalRetrace();
    for (int entry = 255; entry >= 0; --entry) {
      readDac(uint8_t(entry), rgb, 1);
      rgb[0] = stepToward(rgb[0], 20);
      if (rgb[1] != 0) --rgb[1];
      rgb[2] = stepToward(rgb[2], 40);
      writeDac(uint8_t(entry), rgb, 1);
    }
  }
}

// The DAC keeps six bits, so two more on every component climbs to 62, wraps to 0 and,
// after 32 steps, is back where it started.
void brightenCycle() {
  uint8_t rgb[3];
  for (int step = 0; step < 32; ++step) {
    for (int n = 0; n < 256; ++n) {
      uint8_t entry = uint8_t(n == 0 ? 0 : 256 - n);  // 0, 255, 254, ..., 1
      readDac(entry, rgb, 1);
      for (uint8_t& c : rgb) c = uint8_t(c + 2);
      writeDac(entry, rgb, 1);
    }
    waitVerticalRetrace();
  }
}

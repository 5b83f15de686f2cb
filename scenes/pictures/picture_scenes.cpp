/*
 * Shows two full-screen pictures, each read from the data file into a memory block and copied to
 * the screen under a white flash. The first scene allocates the palette and picture blocks and
 * leaves them held; the second refills and then frees them, so the two must run in that order.
 * Each scene reads its palette before its picture.
 */
#include "scenes/pictures/picture_scenes.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "runtime/data_file.h"
#include "runtime/memory.h"
#include "video/palette.h"
#include "video/screen.h"

namespace {

constexpr uint16_t kPaletteBytes = 768;
constexpr uint16_t kPaletteParagraphs = kPaletteBytes / 16;
constexpr uint32_t kPictureBytes = kScreenBytes;
constexpr uint16_t kPictureParagraphs = kPictureBytes / 16;
constexpr uint16_t kPicturePiece = 16000;
constexpr uint8_t kWhite = 63;

constexpr uint8_t kReadSecondPictureCue = 10;
constexpr uint8_t kShowSecondPictureCue = 11;
constexpr uint8_t kFadeOutCue = 13;

// Held from the first scene's start to the second scene's end.
BlockHandle paletteBlock = 0;
BlockHandle pictureBlock = 0;

uint8_t* paletteBytes() { return blockBytes(paletteBlock, kPaletteBytes); }
uint8_t* pictureBytes() { return blockBytes(pictureBlock, kPictureBytes); }

void readPicture() {
  // Reads whole pieces only, so kPictureBytes has to be a multiple of 16000; with a remainder the
  // last read would run past the end of the picture.
  for (uint32_t at = 0; at < kPictureBytes; at += kPicturePiece) readDataFile(pictureBytes() + at, kPicturePiece);
}

void readPalette() { readDataFile(paletteBytes(), kPaletteBytes); }

Palette blockPalette() {
  Palette p;
  std::copy_n(paletteBytes(), kPaletteBytes, p.begin());
  return p;
}

// The screen is all white while this runs, so the copy is never seen being made.
void showPictureUnderWhite() {
  waitVerticalRetrace();
  fillDac(kWhite);
}

void copyPictureToScreen() { pc::vgaWriteBlock(0, pictureBytes(), kPictureBytes); }

}  // namespace

void runFirstPictureScene() {
  paletteBlock = allocBlock(kPaletteParagraphs);
  readPalette();
  showPictureUnderWhite();
  // The screen is already white here, so both the file read and the copy go unseen.
  pictureBlock = allocBlock(kPictureParagraphs);
  readPicture();
  copyPictureToScreen();
  fadeFromWhite(blockPalette());
}

void runSecondPictureScene() {
  readPalette();
  waitForCue(kReadSecondPictureCue);
  readPicture();  // the first picture stays on screen meanwhile
  waitForCue(kShowSecondPictureCue);
  showPictureUnderWhite();
  copyPictureToScreen();
  // The pixels are in video memory by now, but the palette block has to last until blockPalette
  // has copied it for the fade.
  freeBlock(pictureBlock);
  fadeFromWhite(blockPalette());
  freeBlock(paletteBlock);
  waitForCue(kFadeOutCue);
  invertThenFadeToBlack();
}

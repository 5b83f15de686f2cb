// One-bit pictures in ordinary memory, built by toggling outlines and filled downward by
// exclusive-or, then copied whole into one video plane of the 16-colour mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/screen.h"

constexpr int kBitPlaneWidth = kScreenWidth;
constexpr int kBitPlaneHeight = kScreenHeight;
constexpr int kBitPlaneRowBytes = kBitPlaneWidth / 8;
constexpr int kBitPlaneBytes = kBitPlaneRowBytes * kBitPlaneHeight;  // 8000

// 40 bytes per row from the top row down; the most significant bit of a byte is the leftmost
// pixel.
struct BitPlaneBuffer {
  std::array<uint8_t, kBitPlaneBytes> bytes;
};

void clearBitPlane(BitPlaneBuffer& buffer);
// Flips pixel (x, y); a pixel outside the picture is ignored. Inline: the outlines of the
// cubes and discs are toggled pixel by pixel.
inline void togglePixel(BitPlaneBuffer& buffer, int x, int y) {
  if (unsigned(x) >= unsigned(kBitPlaneWidth) || unsigned(y) >= unsigned(kBitPlaneHeight)) return;
  buffer.bytes[std::size_t(y * kBitPlaneRowBytes + x / 8)] ^= uint8_t(0x80 >> (x & 7));
}
bool pixelSet(const BitPlaneBuffer& buffer, int x, int y);
// Rows 1 to 199 in order: every byte becomes itself exclusive-or the byte above it, so each row
// ends as the exclusive-or of itself and all rows above. An outline toggled once at its upper
// and once at its lower boundary in every column comes out filled from the upper boundary row
// down to the row before the lower one.
void xorFillDown(BitPlaneBuffer& buffer);
// Copies the whole buffer to video address `address` of the planes that `planeMask` selects.
void copyBitPlane(const BitPlaneBuffer& buffer, uint8_t planeMask, uint16_t address);

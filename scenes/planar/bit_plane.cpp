/*
 * Clears, tests and fills a one-bit picture in ordinary memory, then sends it to the selected
 * video planes. Outlines have to be toggled in before xorFillDown runs, and the copy comes last.
 */
#include "scenes/planar/bit_plane.h"

#include <cstring>

#include "platform/pc/pc.h"
#include "video/screen.h"

namespace {

constexpr int kFillWordBytes = 4;
constexpr int kFillWordsPerRow = kBitPlaneRowBytes / kFillWordBytes;
static_assert(kBitPlaneRowBytes % kFillWordBytes == 0);

}  // namespace

void clearBitPlane(BitPlaneBuffer& buffer) { buffer.bytes.fill(0); }

bool pixelSet(const BitPlaneBuffer& buffer, int x, int y) {
  // The unsigned casts turn a negative coordinate into a huge one, so one comparison per axis
  // covers both edges.
  if (unsigned(x) >= unsigned(kBitPlaneWidth) || unsigned(y) >= unsigned(kBitPlaneHeight)) return false;
  // Pixel (10, 2) is byte 2 * 40 + 1 = 81, mask 0x80 >> 2 = 0x20.
  return buffer.bytes[std::size_t(y * kBitPlaneRowBytes + x / 8)] & (0x80 >> (x & 7));
}

// Four bytes at a time: the exclusive-or does not care how the bytes are grouped.
void xorFillDown(BitPlaneBuffer& buffer) {
  uint8_t* bytes = buffer.bytes.data();
  // Top-down order matters: the row above must already be filled, so that toggles at rows 3 and 7
  // set rows 3 to 6.
  for (int row = 1; row < kBitPlaneHeight; ++row) {
    uint8_t* current = bytes + row * kBitPlaneRowBytes;
    const uint8_t* above = current - kBitPlaneRowBytes;
    for (int w = 0; w < kFillWordsPerRow; ++w) {
      uint32_t a, c;
      std::memcpy(&a, above + w * kFillWordBytes, kFillWordBytes);
      std::memcpy(&c, current + w * kFillWordBytes, kFillWordBytes);
      c ^= a;
      std::memcpy(current + w * kFillWordBytes, &c, kFillWordBytes);
    }
  }
}

void copyBitPlane(const BitPlaneBuffer& buffer, uint8_t planeMask, uint16_t address) {
  setPlaneMask(planeMask);
  pc::vgaWriteBlock(address, buffer.bytes.data(), buffer.bytes.size());
}

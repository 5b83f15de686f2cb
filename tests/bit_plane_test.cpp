// The one-bit picture and its downward exclusive-or fill.
#include <gtest/gtest.h>

#include <cstdint>

#include "scenes/planar/bit_plane.h"

namespace {

// Byte by byte, row by row: the fill as it is defined.
void referenceFill(BitPlaneBuffer& b) {
  for (int i = kBitPlaneRowBytes; i < kBitPlaneBytes; ++i) b.bytes[std::size_t(i)] ^= b.bytes[std::size_t(i - kBitPlaneRowBytes)];
}

TEST(BitPlane, PixelsRunLeftToRightFromTheTopBitAndOutsideIsIgnored) {
  BitPlaneBuffer b;
  clearBitPlane(b);
  togglePixel(b, 0, 0);
  togglePixel(b, 9, 1);
  togglePixel(b, 319, 199);
  for (auto [x, y] : {std::pair{-1, 0}, {320, 0}, {0, -1}, {0, 200}}) togglePixel(b, x, y);
  EXPECT_EQ(b.bytes[0], 0x80);
  EXPECT_EQ(b.bytes[41], 0x40);
  EXPECT_EQ(b.bytes[7999], 0x01);
  int set = 0;
  for (uint8_t byte : b.bytes) set += __builtin_popcount(byte);
  EXPECT_EQ(set, 3);
  EXPECT_TRUE(pixelSet(b, 9, 1));
  EXPECT_FALSE(pixelSet(b, 10, 1));
}

// An outline toggled at its upper and lower boundary comes out filled from the upper row to the
// row before the lower one.
TEST(BitPlane, FillTurnsAnOutlineIntoAnArea) {
  BitPlaneBuffer b;
  clearBitPlane(b);
  for (int x = 30; x < 70; ++x) {
    togglePixel(b, x, 10 + x % 7);   // upper boundary
    togglePixel(b, x, 150 - x % 5);  // lower boundary
  }
  togglePixel(b, 200, 199);  // toggled on the last row only: stays a single pixel
  xorFillDown(b);
  for (int y = 0; y < kBitPlaneHeight; ++y) {
    for (int x = 0; x < kBitPlaneWidth; ++x) {
      bool inside = x >= 30 && x < 70 && y >= 10 + x % 7 && y < 150 - x % 5;
      inside |= x == 200 && y == 199;
      ASSERT_EQ(pixelSet(b, x, y), inside) << x << "," << y;
    }
  }
}

TEST(BitPlane, FourBytesAtATimeGiveTheBytewiseResult) {
  uint32_t seed = 12345;
  for (int run = 0; run < 3; ++run) {
    BitPlaneBuffer b, expected;
    for (uint8_t& byte : b.bytes) {
      seed = seed * 1664525u + 1013904223u;
      byte = uint8_t(seed >> 24);
    }
    expected = b;
    xorFillDown(b);
    referenceFill(expected);
    ASSERT_EQ(b.bytes, expected.bytes) << run;
  }
}

}  // namespace

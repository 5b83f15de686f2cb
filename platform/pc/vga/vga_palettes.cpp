#include "platform/pc/vga/vga_palettes.h"

namespace platform {

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr uint8_t kTwoThirds = 0x2A;
constexpr uint8_t kOneThird = 0x15;
constexpr int kPcColours = 16;
constexpr int kEgaEntries = 64;

// The 16 colours of the PC: intensity adds a third to every component; colour 6 is brown
// (green at one third) rather than dark yellow.
Rgb pcColour(int c) {
  uint8_t base = c & 8 ? kOneThird : 0;
  Rgb rgb = {uint8_t(base + (c & 4 ? kTwoThirds : 0)), uint8_t(base + (c & 2 ? kTwoThirds : 0)),
             uint8_t(base + (c & 1 ? kTwoThirds : 0))};
  if (c == 6) rgb[1] = kOneThird;
  return rgb;
}

void put(DacTable& dac, int entry, const Rgb& rgb) {
  for (int i = 0; i < 3; ++i) dac[std::size_t(entry) * 3 + i] = rgb[i];
}

// Levels of the hue rings: for each intensity, three saturations of five steps from the
// ring's lowest level up to its brightest.
constexpr int kIntensities = 3;
constexpr int kSaturations = 3;
constexpr int kSteps = 5;
constexpr uint8_t kRingLevels[kIntensities][kSaturations][kSteps] = {
    {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F}},
    {{0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C}},
    {{0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}},
};
constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
constexpr int kHuesPerRing = 24;
constexpr int kHueSegments = 6;
constexpr int kFirstGrey = 16;
constexpr int kFirstRing = 32;

// One ring of 24 hues from blue over magenta, red, yellow, green and cyan back toward blue:
// in each sixth one component moves between the ring's lowest and highest level while the
// others hold.
void putRing(DacTable& dac, int first, const uint8_t (&levels)[kSteps]) {
  constexpr int kStepsPerSegment = kSteps - 1;
  // Per segment: which component moves (0 red, 1 green, 2 blue) and whether it rises.
  constexpr int kMoving[kHueSegments] = {0, 2, 1, 0, 2, 1};
  constexpr bool kRising[kHueSegments] = {true, false, true, false, true, false};
  int level[3] = {0, 0, kSteps - 1};  // start at blue
  for (int segment = 0; segment < kHueSegments; ++segment) {
    for (int step = 0; step < kStepsPerSegment; ++step) {
      put(dac, first + segment * kStepsPerSegment + step, {levels[level[0]], levels[level[1]], levels[level[2]]});
      level[kMoving[segment]] += kRising[segment] ? 1 : -1;
    }
  }
}

}  // namespace

DacTable textModeDac() {
  DacTable dac{};
  for (int e = 0; e < kEgaEntries; ++e) {
    Rgb rgb;
    for (int i = 0; i < 3; ++i) {
      int bit = 2 - i;  // red is bit 2 (and 5), blue bit 0 (and 3)
      rgb[i] = uint8_t((e >> bit & 1 ? kTwoThirds : 0) + (e >> (bit + 3) & 1 ? kOneThird : 0));
    }
    put(dac, e, rgb);
  }
  return dac;
}

DacTable planar16Dac() {
  DacTable dac{};
  constexpr int kIntensityBit = 0x10;
  for (int e = 0; e < kEgaEntries; ++e) put(dac, e, pcColour((e & 7) | (e & kIntensityBit ? 8 : 0)));
  return dac;
}

DacTable packed256Dac() {
  DacTable dac{};
  for (int c = 0; c < kPcColours; ++c) put(dac, c, pcColour(c));
  for (int g = 0; g < 16; ++g) put(dac, kFirstGrey + g, {kGreys[g], kGreys[g], kGreys[g]});
  int ring = kFirstRing;
  for (const auto& intensity : kRingLevels) {
    for (const auto& saturation : intensity) {
      putRing(dac, ring, saturation);
      ring += kHuesPerRing;
    }
  }
  return dac;  // entries 248-255 stay black
}

}  // namespace platform

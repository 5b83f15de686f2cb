// The point clouds of the morph scene: 3600 points of three signed 16-bit coordinates, in 75
// rows of 48 (point n is row n / 48, cell n % 48). The data file's clouds have this layout.
#pragma once

#include <cstdint>

constexpr int kCloudRows = 75;
constexpr int kCloudCells = 48;
constexpr int kCloudPoints = kCloudRows * kCloudCells;

struct CloudPoint {
  int16_t x, y, z;
};
static_assert(sizeof(CloudPoint) == 6);

// A cloud lives in a memory block of 1350 paragraphs.
constexpr uint16_t kCloudParagraphs = kCloudPoints * sizeof(CloudPoint) / 16;
static_assert(kCloudParagraphs == 1350);

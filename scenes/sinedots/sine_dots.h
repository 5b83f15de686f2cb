// Glowing sine dots in the unchained 320x400 mode: up to 256 points swing around a wandering
// centre, and every frame each stamps a small blob that adds 1 to the pixels under it.
#pragma once

#include <cstdint>

constexpr int kDotRecords = 256;
constexpr int kDotVariants = 4;

struct DotVariant {
  uint16_t centreAngle;  // moves the centre of the figure
  uint16_t centreStep;   // added to centreAngle every frame
  int16_t innerStep;     // subtracted from every innerAngle every frame
  uint16_t outerStep;    // added to every outerAngle every frame
  uint16_t pointCount;   // records that move and are drawn: 64, 128 or 256
};

struct DotPoint {
  uint16_t innerAngle;  // drives the distance from the centre
  uint16_t outerAngle;  // direction around the centre
  int16_t radius;       // largest distance from the centre, before scaling
};

struct DotPosition {
  int16_t x, y;  // x across, y down the 320x400 picture
};

#pragma pack(push, 1)
struct PlanarSpot {
  uint16_t address;  // byte within a plane
  uint8_t plane;     // 0..3
};
#pragma pack(pop)
static_assert(sizeof(DotPoint) == 6 && sizeof(DotPosition) == 4 && sizeof(PlanarSpot) == 3);

extern DotVariant dotVariant;
// The three tables, in the memory blocks that obtainDotTables requests.
extern DotPoint* dotPoints;
extern DotPosition* dotPositions;
extern PlanarSpot* planarSpots;

// Requests the blocks of the DotPoint, DotPosition and PlanarSpot tables, in that order.
void obtainDotTables();
// Releases them in the reverse order.
void releaseDotTables();

// Variant 1..4: its motion values, all 256 point records from its point set, its palette.
void setUpDotVariant(int variant);
void updateDots();
// Positions to spots; a point whose blob would leave the shown picture is parked below it.
void placeDots();
// Adds 1 (mod 256) to every pixel under the blob of each spot, column by column.
void stampDots();

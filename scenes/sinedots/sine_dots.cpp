#include "scenes/sinedots/sine_dots.h"

#include "platform/pc/pc.h"
#include "runtime/memory.h"
#include "scenes/sinedots/dot_palettes.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

constexpr uint16_t kAngleMask = 4095;  // 4096 angles a turn
constexpr uint16_t kPointBlockParagraphs = 192;
constexpr uint16_t kPositionBlockParagraphs = 192;
constexpr uint16_t kSpotBlockParagraphs = 96;

enum class PointSet { A, B };

struct VariantSetting {
  DotVariant motion;
  PointSet points;
};
constexpr VariantSetting kVariants[kDotVariants] = {
    {{512, 15, 13, 8, 256}, PointSet::A},
    {{2048, 5, 23, 4087, 64}, PointSet::B},
    {{768, 15, 23, 7, 128}, PointSet::B},
    {{1512, 17, -13, 9, 256}, PointSet::A},
};

constexpr int kGroups = 4;
constexpr int kGroupSize = kDotRecords / kGroups;
// Where the outer angles of each group begin: the groups stand apart around the centre.
constexpr int kGroupSpacingA = 384;
constexpr int kGroupSpacingB = 320;

// The centre wanders around the middle of the 320x400 picture.
constexpr int32_t kCentreX = 160;
constexpr int32_t kCentreY = 200;

// Picture layout: 80 bytes a row in each plane.
constexpr uint16_t kRowBytes = 80;
constexpr int kPlanes = 4;
// A point is shown when its whole blob (x..x+7, y..y+11) lies inside the picture.
constexpr uint16_t kFirstShownX = 4;
constexpr uint16_t kLastShownX = 311;
constexpr uint16_t kLastShownY = 386;
// Parked points stamp at columns 0..7 of rows 400..411, below the shown rows.
constexpr int16_t kParkedX = 0;
constexpr int16_t kParkedY = 400;

// DotBlob: covered rows of each of its 8 columns, counted from the point's own pixel.
struct BlobColumn {
  uint8_t firstRow, lastRow;
};
constexpr BlobColumn kDotBlob[8] = {{4, 7}, {2, 9}, {1, 10}, {0, 11}, {0, 11}, {1, 10}, {2, 9}, {4, 7}};

BlockHandle pointBlock = 0, positionBlock = 0, spotBlock = 0;

void fillPointSet(PointSet set) {
  for (int g = 0; g < kGroups; ++g) {
    for (int j = 0; j < kGroupSize; ++j) {
      const int c = kGroupSize - j;
      DotPoint& p = dotPoints[g * kGroupSize + j];
      if (set == PointSet::A) {
        p = {uint16_t(2 * c), uint16_t(kGroupSpacingA * g + 2 * (j + 1)), int16_t(4 * c)};
      } else {
        p = {uint16_t(4 * c), uint16_t(kGroupSpacingB * g + j + 1), int16_t(4 * j)};
      }
    }
  }
}

int pointCount() { return dotVariant.pointCount < kDotRecords ? dotVariant.pointCount : kDotRecords; }

}  // namespace

DotVariant dotVariant;
DotPoint* dotPoints = nullptr;
DotPosition* dotPositions = nullptr;
PlanarSpot* planarSpots = nullptr;

void obtainDotTables() {
  pointBlock = allocBlock(kPointBlockParagraphs);
  positionBlock = allocBlock(kPositionBlockParagraphs);
  spotBlock = allocBlock(kSpotBlockParagraphs);
  dotPoints = reinterpret_cast<DotPoint*>(blockBytes(pointBlock, kDotRecords * sizeof(DotPoint)));
  dotPositions = reinterpret_cast<DotPosition*>(blockBytes(positionBlock, kDotRecords * sizeof(DotPosition)));
  planarSpots = reinterpret_cast<PlanarSpot*>(blockBytes(spotBlock, kDotRecords * sizeof(PlanarSpot)));
}

void releaseDotTables() {
  dotPoints = nullptr;
  dotPositions = nullptr;
  planarSpots = nullptr;
  freeBlock(spotBlock);
  freeBlock(positionBlock);
  freeBlock(pointBlock);
}

void setUpDotVariant(int variant) {
  const VariantSetting& v = kVariants[(variant - 1) & (kDotVariants - 1)];
  dotVariant = v.motion;
  fillPointSet(v.points);
  loadPalette(DotPalettes[std::size_t((variant - 1) & (kDotVariants - 1))]);
}

void updateDots() {
  const SineEntry* table = sineTable();
  dotVariant.centreAngle = uint16_t((dotVariant.centreAngle + dotVariant.centreStep) & kAngleMask);
  const SineEntry centre = table[dotVariant.centreAngle];
  const int32_t cy = (centre.sin >> 8) + kCentreY;
  const int32_t cx = (centre.cos >> 9) + kCentreX;
  for (int i = 0, n = pointCount(); i < n; ++i) {
    DotPoint& p = dotPoints[i];
    p.innerAngle = uint16_t((p.innerAngle - dotVariant.innerStep) & kAngleMask);
    p.outerAngle = uint16_t((p.outerAngle + dotVariant.outerStep) & kAngleMask);
    const int32_t m = (int32_t(p.radius) * table[p.innerAngle].sin) >> 15;
    const SineEntry outer = table[p.outerAngle];
    // One shift less downward: the 400-row mode's pixels are half as tall as they are wide.
    dotPositions[i] = {int16_t(((m * outer.cos) >> 15) + cx), int16_t(((m * outer.sin) >> 14) + cy)};
  }
}

void placeDots() {
  for (int i = 0, n = pointCount(); i < n; ++i) {
    DotPosition p = dotPositions[i];
    // Unsigned: a negative coordinate counts as large and parks the point too.
    const uint16_t x = uint16_t(p.x), y = uint16_t(p.y);
    if (x > kLastShownX || x < kFirstShownX || y > kLastShownY) p = {kParkedX, kParkedY};
    planarSpots[i] = {uint16_t(p.y * kRowBytes + p.x / kPlanes), uint8_t(p.x % kPlanes)};
  }
}

// The increments of blob column kColumn, starting at `column`, its rows known when compiled.
template <int kColumn, class Window>
[[gnu::always_inline]] inline void stampColumn(Window& window, uint16_t column) {
  constexpr BlobColumn rows = kDotBlob[kColumn];
#pragma GCC unroll 12
  for (int r = rows.firstRow; r <= rows.lastRow; ++r) {
    const uint16_t at = uint16_t(column + kRowBytes * r);
    window.write(at, uint8_t(window.read(at) + 1));
  }
}

// One read-plane and plane-mask selection per plane the blob covers, then every increment of
// its two columns in that plane: column c and column c + 4 lie in the same plane, a byte apart.
// The columns go 0, 4, 1, 5, 2, 6, 3, 7: every byte is read and written once, as column by
// column, and the last read and the planes selected at the end are those of column 7.
template <int kColumn>
[[gnu::always_inline]] inline void stampPlane(uint16_t address, uint8_t first) {
  const uint8_t plane = uint8_t((first + kColumn) & (kPlanes - 1));
  const uint16_t left = uint16_t(address + (first + kColumn) / kPlanes);
  setReadPlane(plane);
  setPlaneMask(uint8_t(1u << plane));
  pc::withVgaWindow([&](auto& window) {
    stampColumn<kColumn>(window, left);
    stampColumn<kColumn + kPlanes>(window, uint16_t(left + 1));
  });
}

void stampDots() {
  for (int i = 0, n = pointCount(); i < n; ++i) {
    const uint16_t address = planarSpots[i].address;
    const uint8_t first = planarSpots[i].plane & (kPlanes - 1);
    stampPlane<0>(address, first);
    stampPlane<1>(address, first);
    stampPlane<2>(address, first);
    stampPlane<3>(address, first);
  }
}

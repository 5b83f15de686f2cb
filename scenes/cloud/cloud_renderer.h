// Draws the morph scene's work cloud once a frame straight into the mode 13h screen: three
// fixed-point rotations, a perspective projection with clipping and a depth colour, then the
// previous frame's dots erased and the new ones plotted, the higher colour winning a pixel.
#pragma once

#include <cstdint>

#include "scenes/cloud/point_cloud.h"
#include "video/screen.h"
#include "video/sine_table.h"

// Where a dot goes and its colour, for every point in order. The offsets come first, then the
// colours: 10800 bytes, a block of 675 paragraphs.
struct DotList {
  uint16_t offset[kCloudPoints];
  uint8_t colour[kCloudPoints];
};
static_assert(sizeof(DotList) == 10800);
constexpr uint16_t kDotListParagraphs = sizeof(DotList) / 16;

// The first hidden byte after the visible screen: where clipped dots go.
constexpr uint16_t kHiddenOffset = kScreenBytes;

// The view the timer hooks animate: angles in 1/16384 turn (0..16383) and the viewer distance.
// Plain words: the hooks run inside the main flow's waits, on the machine's one thread.
struct CloudCamera {
  uint16_t angleX = 0, angleY = 0, angleZ = 0;
  int16_t viewerDistance = 0;
};

struct CloudAngles {
  uint16_t x, y, z;
};

// The two lists swap roles every frame: `current` is written now, `previous` is on screen.
struct DotListPair {
  DotList* current;
  DotList* previous;
};

// floor(u * v / 32768) of the exact product, as a 16-bit value: bits 15..30 of the product, put
// together from its high and low 16 bits, the form a vector unit multiplies many pairs at once in.
inline int16_t fixedProduct(int16_t u, int16_t v) {
  const int32_t product = int32_t(u) * int32_t(v);
  const uint16_t high = uint16_t(product >> 16), low = uint16_t(product);
  return int16_t(uint16_t(high << 1) | uint16_t(low >> 15));
}

void rotateCloud(CloudPoint* cloud, CloudAngles angles, const SineEntry* sine);
void projectCloud(const CloudPoint* cloud, int16_t viewerDistance, DotList& list);
void eraseDots(const DotList& list);
void plotDots(const DotList& list);

// One frame: rotate, swap the lists, project, erase the old dots, wait for the retrace, plot.
void drawCloudFrame(CloudPoint* cloud, const CloudCamera& camera, DotListPair& lists);

#include "scenes/cloud/cloud_renderer.h"

#include <utility>

#include "platform/pc/pc.h"
#include "video/vga.h"

namespace {

constexpr int kSineMask = 4095;
constexpr int kAngleToEntry = 2;  // 16384 angle steps a turn, 4096 table entries
constexpr int32_t kPerspective = 256;
constexpr int32_t kMinX = -160, kMaxX = 159;
constexpr int32_t kMinY = -100, kMaxY = 99;
constexpr int32_t kScreenWidth = 320;
constexpr int kColourBase = 128;
constexpr int kDepthPerColour = 5;  // z / 32

const SineEntry& entryFor(const SineEntry* sine, uint16_t angle) { return sine[(angle >> kAngleToEntry) & kSineMask]; }

}  // namespace

void rotateCloud(CloudPoint* cloud, CloudAngles angles, const SineEntry* sine) {
  const SineEntry ax = entryFor(sine, angles.x), ay = entryFor(sine, angles.y), az = entryFor(sine, angles.z);
  for (int n = 0; n < kCloudPoints; ++n) {
    CloudPoint& p = cloud[n];
    int16_t y1 = int16_t(fixedProduct(ax.sin, p.y) - fixedProduct(ax.cos, p.z));
    int16_t z1 = int16_t(fixedProduct(ax.cos, p.y) + fixedProduct(ax.sin, p.z));
    // The Y step takes its operands the other way round: it turns and mirrors at once.
    int16_t x2 = int16_t(fixedProduct(ay.sin, z1) - fixedProduct(ay.cos, p.x));
    int16_t z2 = int16_t(fixedProduct(ay.cos, z1) + fixedProduct(ay.sin, p.x));
    int16_t x3 = int16_t(fixedProduct(az.sin, x2) - fixedProduct(az.cos, y1));
    int16_t y3 = int16_t(fixedProduct(az.cos, x2) + fixedProduct(az.sin, y1));
    p = {x3, y3, z2};
  }
}

// A point level with the viewer (q = 0) has no picture and is clipped. The quotients are
// formed in 32 bits, so one that would not fit 16 bits is simply far off screen and clipped
// as well; a divide overflow cannot happen.
void projectCloud(const CloudPoint* cloud, const std::atomic<int16_t>& viewerDistance, DotList& list) {
  for (int n = 0; n < kCloudPoints; ++n) {
    const CloudPoint& p = cloud[n];
    int16_t q = int16_t(viewerDistance.load(std::memory_order_relaxed) - p.z);
    list.offset[n] = kHiddenOffset;
    if (q == 0) continue;
    int32_t x = int32_t(p.x) * kPerspective / q;
    if (x < kMinX || x > kMaxX) continue;
    int32_t y = int32_t(p.y) * kPerspective / q;
    if (y < kMinY || y > kMaxY) continue;
    list.offset[n] = uint16_t((y - kMinY) * kScreenWidth + (x - kMinX));
    list.colour[n] = uint8_t((p.z >> kDepthPerColour) + kColourBase);
  }
}

// Each dot leaves its pixel and the one to its right.
void eraseDots(const DotList& list) {
  for (int n = 0; n < kCloudPoints; ++n) {
    pc::vgaWrite(list.offset[n], 0);
    pc::vgaWrite(uint32_t(list.offset[n]) + 1, 0);
  }
}

void plotDots(const DotList& list) {
  for (int n = 0; n < kCloudPoints; ++n) {
    if (list.colour[n] > pc::vgaRead(list.offset[n])) pc::vgaWrite(list.offset[n], list.colour[n]);
  }
}

void drawCloudFrame(CloudPoint* cloud, const CloudCamera& camera, DotListPair& lists) {
  CloudAngles angles{camera.angleX.load(std::memory_order_relaxed), camera.angleY.load(std::memory_order_relaxed),
                     camera.angleZ.load(std::memory_order_relaxed)};
  rotateCloud(cloud, angles, sineTable());
  std::swap(lists.current, lists.previous);
  projectCloud(cloud, camera.viewerDistance, *lists.current);
  eraseDots(*lists.previous);
  waitVerticalRetrace();
  plotDots(*lists.current);
  // The original's beam showed the dots for most of the following frame; the host plots in
  // microseconds, so the picture is taken now rather than at the next wait (which follows an
  // erase).
  pc::markFrameComplete();
}

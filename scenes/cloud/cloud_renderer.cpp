#include "scenes/cloud/cloud_renderer.h"

#include <utility>

#include "platform/pc/pc.h"
#include "video/screen.h"

namespace {

constexpr int kSineMask = 4095;
constexpr int kAngleToEntry = 2;  // 16384 angle steps a turn, 4096 table entries
constexpr int32_t kPerspective = 256;
constexpr int32_t kMinX = -160, kMaxX = 159;
constexpr int32_t kMinY = -100, kMaxY = 99;
constexpr int kColourBase = 128;
constexpr int kDepthPerColour = 5;  // z / 32

// On x86-64 the vector loops are also built for AVX2, the build chosen when the program starts;
// elsewhere (the web page) and under ThreadSanitizer there is one build.
#if defined(__x86_64__) && !defined(TIDEPOOL_NO_FUNCTION_CLONES)
#define CLOUD_VECTOR_LOOP [[gnu::target_clones("avx2", "default")]]
#else
#define CLOUD_VECTOR_LOOP
#endif

const SineEntry& entryFor(const SineEntry* sine, uint16_t angle) { return sine[(angle >> kAngleToEntry) & kSineMask]; }

}  // namespace

// Twelve products a point and nothing else, run many points at a time: the points of a stretch
// are split into their coordinates, turned, and put back together (the vector unit reads and
// writes whole runs of one coordinate far faster than points of three).
CLOUD_VECTOR_LOOP void rotateCloud(CloudPoint* cloud, CloudAngles angles, const SineEntry* sine) {
  const SineEntry ax = entryFor(sine, angles.x), ay = entryFor(sine, angles.y), az = entryFor(sine, angles.z);
  constexpr int kStretch = 240;
  static_assert(kCloudPoints % kStretch == 0);
  alignas(32) int16_t xs[kStretch], ys[kStretch], zs[kStretch];
  for (CloudPoint* stretch = cloud; stretch != cloud + kCloudPoints; stretch += kStretch) {
    for (int i = 0; i < kStretch; ++i) {
      xs[i] = stretch[i].x;
      ys[i] = stretch[i].y;
      zs[i] = stretch[i].z;
    }
    for (int i = 0; i < kStretch; ++i) {
      const int16_t x = xs[i], y = ys[i], z = zs[i];
      const int16_t y1 = int16_t(fixedProduct(ax.sin, y) - fixedProduct(ax.cos, z));
      const int16_t z1 = int16_t(fixedProduct(ax.cos, y) + fixedProduct(ax.sin, z));
      // The Y step takes its operands the other way round: it turns and mirrors at once.
      const int16_t x2 = int16_t(fixedProduct(ay.sin, z1) - fixedProduct(ay.cos, x));
      const int16_t z2 = int16_t(fixedProduct(ay.cos, z1) + fixedProduct(ay.sin, x));
      xs[i] = int16_t(fixedProduct(az.sin, x2) - fixedProduct(az.cos, y1));
      ys[i] = int16_t(fixedProduct(az.cos, x2) + fixedProduct(az.sin, y1));
      zs[i] = z2;
    }
    for (int i = 0; i < kStretch; ++i) stretch[i] = {xs[i], ys[i], zs[i]};
  }
}

// A point level with the viewer (q = 0) has no picture and is clipped. The quotients are
// formed in 32 bits, so one that would not fit 16 bits is simply far off screen and clipped
// as well; a divide overflow cannot happen.
//
// The timer interrupt runs only at the main flow's waits, so one distance holds for the whole
// cloud; every point is projected without a branch, so that the loop runs eight points at a time. The quotients are
// taken in single precision: a dividend x * 256 has at most 24 bits, so it is exact as a float,
// and a quotient that is not a whole number lies at least 1/|q| from one, more than the
// rounding error of a correctly rounded division, so truncating gives the integer quotient. Y
// is worked out for a point that X clips as well; it is simply not used.
CLOUD_VECTOR_LOOP void projectCloud(const CloudPoint* cloud, int16_t viewerDistance, DotList& list) {
  int16_t depth[kCloudPoints];
  for (int n = 0; n < kCloudPoints; ++n) {
    depth[n] = int16_t(viewerDistance - cloud[n].z);
  }
  for (int n = 0; n < kCloudPoints; ++n) {
    const CloudPoint& p = cloud[n];
    const int32_t q = depth[n];
    const float divisor = float(q | (q == 0));  // 1 for a point that is clipped anyway
    const int32_t x = int32_t(float(int32_t(p.x) * kPerspective) / divisor);
    const int32_t y = int32_t(float(int32_t(p.y) * kPerspective) / divisor);
    const bool shown = (q != 0) & (uint32_t(x - kMinX) <= uint32_t(kMaxX - kMinX)) & (uint32_t(y - kMinY) <= uint32_t(kMaxY - kMinY));
    list.offset[n] = shown ? uint16_t((y - kMinY) * kScreenWidth + (x - kMinX)) : kHiddenOffset;
    list.colour[n] = shown ? uint8_t((p.z >> kDepthPerColour) + kColourBase) : list.colour[n];
  }
}

// Each dot leaves its pixel and the one to its right.
void eraseDots(const DotList& list) {
  pc::withVgaWindow([&](auto& window) {
    for (int n = 0; n < kCloudPoints; ++n) {
      window.write(list.offset[n], 0);
      window.write(uint32_t(list.offset[n]) + 1, 0);
    }
  });
}

void plotDots(const DotList& list) {
  pc::withVgaWindow([&](auto& window) {
    for (int n = 0; n < kCloudPoints; ++n) {
      const uint16_t at = list.offset[n];
      window.writeIf(list.colour[n] > window.read(at), at, list.colour[n]);
    }
  });
}

void drawCloudFrame(CloudPoint* cloud, const CloudCamera& camera, DotListPair& lists) {
  CloudAngles angles{camera.angleX, camera.angleY,
                     camera.angleZ};
  rotateCloud(cloud, angles, sineTable());
  std::swap(lists.current, lists.previous);
  projectCloud(cloud, camera.viewerDistance, *lists.current);
  eraseDots(*lists.previous);
  waitVerticalRetrace();
  plotDots(*lists.current);
  // On a PC that needs most of a frame to plot, the beam shows the dots for most of the
  // following frame; the host plots in microseconds, so the picture is taken now rather than at
  // the next wait (which follows an erase).
  pc::markFrameComplete();
}

// The point-cloud renderer: rotation order and rounding, projection and clipping, depth
// colours, and erase/plot on the mode 13h screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pc/machine.h"
#include "scenes/cloud/cloud_renderer.h"
#include "tests/support/scene_harness.h"
#include "video/sine_table.h"

namespace {

class CloudRendererTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  std::vector<CloudPoint> cloud = std::vector<CloudPoint>(kCloudPoints, CloudPoint{0, 0, 0});
  DotList list{};
  int16_t distance = 256;

  void SetUp() override {
    testing_support::prepareShellForScenes();
    buildSineTable(true);
  }
};

TEST_F(CloudRendererTest, FixedProductFloorsTheExactProduct) {
  EXPECT_EQ(fixedProduct(32767, 100), 99);
  EXPECT_EQ(fixedProduct(32767, -100), -100);
  EXPECT_EQ(fixedProduct(-32768, -32768), -32768) << "2^15 wraps to the 16-bit value -32768";
}

// With all angles 0 (sn = 0, cs = 32767) each step still swaps, negates and shrinks by a
// hair: worked by hand for (100, 200, 300).
TEST_F(CloudRendererTest, ZeroAnglesStillTurnAndMirror) {
  cloud[0] = {100, 200, 300};
  cloud[1] = {-2100, 1344, -1920};
  rotateCloud(cloud.data(), {0, 0, 0}, sineTable());
  EXPECT_EQ(cloud[0].x, 299);
  EXPECT_EQ(cloud[0].y, -99);
  EXPECT_EQ(cloud[0].z, 198);
  // y1 = -m(cs, z), z1 = m(cs, y), x2 = -m(cs, x), z2 = m(cs, z1), x3 = -m(cs, y1), y3 = m(cs, x2).
  auto m = [](int v) { return fixedProduct(32767, int16_t(v)); };
  EXPECT_EQ(cloud[1].x, -m(-m(-1920)));
  EXPECT_EQ(cloud[1].y, m(-m(-2100)));
  EXPECT_EQ(cloud[1].z, m(m(1344)));
}

// angleX 4096 is entry 1024: sn = 28671 (the scaled sine), cs = 0; Y and Z at 0 as above.
TEST_F(CloudRendererTest, QuarterTurnAboutXUsesTheScaledSine) {
  cloud[0] = {0, 1000, 0};
  rotateCloud(cloud.data(), {4096, 0, 0}, sineTable());
  EXPECT_EQ(cloud[0].x, -873);  // y1 = m(28671, 1000) = 874, x3 = -m(32767, 874)
  EXPECT_EQ(cloud[0].y, 0);
  EXPECT_EQ(cloud[0].z, 0);
}

// With D = 256 and z = 0 the quotient is the coordinate itself.
TEST_F(CloudRendererTest, ProjectionOffsetsAndClipping) {
  struct Case {
    int16_t x, y, z, distance;
    uint16_t offset;
    const char* what;
  } cases[] = {
      {159, 99, 0, 256, 63999, "bottom right pixel"},
      {-160, -100, 0, 256, 0, "top left pixel"},
      {0, 0, 0, 256, 100 * 320 + 160, "centre"},
      {160, 0, 0, 256, kHiddenOffset, "X = 160 clipped"},
      {-161, 0, 0, 256, kHiddenOffset, "X = -161 clipped"},
      {0, 100, 0, 256, kHiddenOffset, "Y = 100 clipped"},
      {0, -101, 0, 256, kHiddenOffset, "Y = -101 clipped"},
      {50, 50, 256, 256, kHiddenOffset, "q = 0 clipped"},
      {30000, 0, 255, 256, kHiddenOffset, "quotient beyond 16 bits clipped"},
      {0, -30000, 255, 256, kHiddenOffset, "Y quotient beyond 16 bits clipped"},
      {50, 25, 128, 256, uint16_t((50 + 100) * 320 + 260), "nearer is larger: q = 128 doubles"},
      {-100, 50, 512, 256, uint16_t((-50 + 100) * 320 + 260), "q < 0 mirrors"},
  };
  for (const Case& c : cases) {
    cloud[0] = {c.x, c.y, c.z};
    distance = c.distance;
    projectCloud(cloud.data(), distance, list);
    EXPECT_EQ(list.offset[0], c.offset) << c.what;
  }
}

// The rotation and the projection run many points at a time in other arithmetic than the
// formulas': against the formulas, point by point, over clouds that reach every corner of the
// 16-bit range (and for the projection every divisor, whole quotients and near misses).
TEST_F(CloudRendererTest, RotationAndProjectionMatchTheIntegerFormulas) {
  uint32_t seed = 2024;
  auto next = [&seed] { return int16_t((seed = seed * 1103515245u + 12345u) >> 15); };
  for (int round = 0; round < 8; ++round) {
    for (CloudPoint& p : cloud) p = {next(), next(), next()};
    cloud[0] = {-32768, 32767, -32768};
    cloud[1] = {32767, -32768, 32767};
    std::vector<CloudPoint> expected = cloud;
    const CloudAngles angles{uint16_t(next() & 16383), uint16_t(next() & 16383), uint16_t(next() & 16383)};
    const SineEntry* sine = sineTable();
    const SineEntry ax = sine[angles.x >> 2], ay = sine[angles.y >> 2], az = sine[angles.z >> 2];
    for (CloudPoint& p : expected) {
      const int16_t y1 = int16_t(fixedProduct(ax.sin, p.y) - fixedProduct(ax.cos, p.z));
      const int16_t z1 = int16_t(fixedProduct(ax.cos, p.y) + fixedProduct(ax.sin, p.z));
      const int16_t x2 = int16_t(fixedProduct(ay.sin, z1) - fixedProduct(ay.cos, p.x));
      const int16_t z2 = int16_t(fixedProduct(ay.cos, z1) + fixedProduct(ay.sin, p.x));
      p = {int16_t(fixedProduct(az.sin, x2) - fixedProduct(az.cos, y1)),
           int16_t(fixedProduct(az.cos, x2) + fixedProduct(az.sin, y1)), z2};
    }
    rotateCloud(cloud.data(), angles, sine);
    for (int n = 0; n < kCloudPoints; ++n) {
      ASSERT_EQ(cloud[n].x, expected[n].x) << n;
      ASSERT_EQ(cloud[n].y, expected[n].y) << n;
      ASSERT_EQ(cloud[n].z, expected[n].z) << n;
    }
  }
  // Projection: small coordinates so that many points are shown, every divisor q from -32768
  // to 32767 once (z = D - q with D = 0), and points whose quotient is a whole number or one
  // below it.
  distance = 0;
  for (int start = -32768; start < 32768; start += kCloudPoints) {
    for (int n = 0; n < kCloudPoints; ++n) {
      const int q = std::min(start + n, 32767);
      const int k = n % 200 - 100;  // a quotient on screen
      int16_t x = int16_t(n % 3 == 0 ? (k * q) / 256 : next() % 200);
      if (n % 3 == 1) x = int16_t(x - 1);
      cloud[n] = {x, int16_t(n % 5 == 0 ? (k * q) / 256 : next() % 120), int16_t(-q)};
    }
    projectCloud(cloud.data(), distance, list);
    for (int n = 0; n < kCloudPoints; ++n) {
      const CloudPoint& p = cloud[n];
      const int16_t q = int16_t(0 - p.z);
      uint16_t offset = kHiddenOffset;
      if (q != 0) {
        const int32_t x = int32_t(p.x) * 256 / q, y = int32_t(p.y) * 256 / q;
        if (x >= -160 && x <= 159 && y >= -100 && y <= 99) offset = uint16_t((y + 100) * 320 + x + 160);
      }
      ASSERT_EQ(list.offset[n], offset) << "x " << p.x << " y " << p.y << " q " << q;
    }
  }
}

TEST_F(CloudRendererTest, DepthColoursWrapAndClippedDotsKeepTheirColour) {
  struct Case {
    int16_t z;
    uint8_t colour;
  } cases[] = {{0, 128}, {31, 128}, {-1, 127}, {-32, 127}, {-33, 126}, {4064, 255},
               {4095, 255}, {4096, 0}, {-4096, 0}, {-4097, 255}, {-4128, 255}, {-4129, 254}};
  distance = 8000;
  for (const Case& c : cases) {
    cloud[0] = {0, 0, c.z};
    projectCloud(cloud.data(), distance, list);
    EXPECT_EQ(list.colour[0], c.colour) << "z = " << c.z;
  }
  list.colour[1] = 77;
  cloud[1] = {32000, 0, 0};
  projectCloud(cloud.data(), distance, list);
  EXPECT_EQ(list.offset[1], kHiddenOffset);
  EXPECT_EQ(list.colour[1], 77);
}

TEST_F(CloudRendererTest, HigherColourWinsASharedPixelWhicheverComesFirst) {
  for (auto [first, second] : {std::pair{90, 200}, std::pair{200, 90}}) {
    pc::vgaWrite(5000, 0);
    for (int n = 0; n < kCloudPoints; ++n) list.offset[n] = kHiddenOffset;
    list.offset[10] = 5000;
    list.colour[10] = uint8_t(first);
    list.offset[3000] = 5000;
    list.colour[3000] = uint8_t(second);
    plotDots(list);
    EXPECT_EQ(pc::vgaRead(5000), 200) << first << " then " << second;
  }
  pc::vgaWrite(6000, 250);
  list.offset[10] = 6000;
  plotDots(list);
  EXPECT_EQ(pc::vgaRead(6000), 250) << "a dot never darkens a brighter pixel";
}

TEST_F(CloudRendererTest, EraseClearsEachDotAndItsRightNeighbourOnly) {
  for (int n = 0; n < kCloudPoints; ++n) list.offset[n] = kHiddenOffset;
  list.offset[0] = 1000;
  list.offset[1] = 63999;
  for (uint32_t b : {999u, 1000u, 1001u, 1002u, 63999u, 64000u, 64001u}) pc::vgaWrite(b, 9);
  eraseDots(list);
  EXPECT_EQ(pc::vgaRead(999), 9);
  EXPECT_EQ(pc::vgaRead(1000), 0);
  EXPECT_EQ(pc::vgaRead(1001), 0);
  EXPECT_EQ(pc::vgaRead(1002), 9);
  EXPECT_EQ(pc::vgaRead(63999), 0);
  EXPECT_EQ(pc::vgaRead(64000), 0) << "clipped dots live at the hidden bytes 64000 and 64001";
  EXPECT_EQ(pc::vgaRead(64001), 0);
}

// A whole frame: the old dots go, the new ones appear after the retrace, and the picture is
// taken once they are plotted.
TEST_F(CloudRendererTest, DrawCloudFrameErasesThePreviousListAndPlotsTheCurrent) {
  DotList a{}, b{};
  DotListPair lists{&a, &b};
  CloudCamera camera;
  camera.viewerDistance = 4000;
  for (int n = 0; n < kCloudPoints; ++n) cloud[n] = {int16_t(n / 60 * 50 - 1500), 0, int16_t(n % 60 * 60 - 1800)};  // lands in the view plane
  int64_t before = machine.refresh();
  drawCloudFrame(cloud.data(), camera, lists);
  EXPECT_EQ(lists.current, &b);
  EXPECT_EQ(machine.refresh(), before + 1);
  auto first = testing_support::screenBytes(machine);
  int lit = testing_support::litPixels(first);
  EXPECT_GT(lit, 3000);
  for (int n = 0; n < kCloudPoints; ++n) cloud[n] = {0, 0, 0};
  drawCloudFrame(cloud.data(), camera, lists);
  EXPECT_EQ(testing_support::litPixels(testing_support::screenBytes(machine)), 1) << "only the new single dot is left";
}

}  // namespace

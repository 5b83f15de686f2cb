// The sine-dot scene: point sets, motion, parking, stamping, and the four variants on their cues.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/memory.h"
#include "scenes/sinedots/dot_palettes.h"
#include "scenes/sinedots/sine_dot_scene.h"
#include "scenes/sinedots/sine_dots.h"
#include "tests/support/scripted_cues.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

constexpr int kBlobPixels = 68;

class SineDots : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  platform::Vga& vga = machine.vga();

  void SetUp() override {
    ASSERT_TRUE(startResidentMemory().ok);
    sineBlock = allocBlock(kSineBlockParagraphs);
    buildSineTable(true);
  }
  void unchained() {
    setUnchained320x400();
    obtainDotTables();
  }
  uint8_t& pixel(int x, int y) { return vga.planes[std::size_t(x % 4)][std::size_t(80 * y + x / 4)]; }
  // The sum of every byte of every plane.
  long total() {
    long sum = 0;
    for (const auto& plane : vga.planes) sum = std::accumulate(plane.begin(), plane.end(), sum);
    return sum;
  }
  void stampAt(std::initializer_list<std::pair<int, int>> points) {
    dotVariant.pointCount = uint16_t(points.size());
    int i = 0;
    for (auto [x, y] : points) dotPositions[i++] = {int16_t(x), int16_t(y)};
    placeDots();
    stampDots();
  }
};

TEST_F(SineDots, PointSetsFillAllRecords) {
  unchained();
  struct Case {
    int variant, record;
    DotPoint expected;
  } cases[] = {
      {1, 0, {128, 2, 256}},   {1, 63, {2, 128, 4}},    {1, 64, {128, 386, 256}},
      {1, 255, {2, 1280, 4}},  {2, 0, {256, 1, 0}},     {2, 63, {4, 64, 252}},
      {2, 192, {256, 961, 0}}, {2, 255, {4, 1024, 252}}, {4, 130, {124, 774, 248}},
  };
  for (const Case& c : cases) {
    setUpDotVariant(c.variant);
    const DotPoint& p = dotPoints[c.record];
    EXPECT_EQ(p.innerAngle, c.expected.innerAngle) << c.variant << "/" << c.record;
    EXPECT_EQ(p.outerAngle, c.expected.outerAngle) << c.variant << "/" << c.record;
    EXPECT_EQ(p.radius, c.expected.radius) << c.variant << "/" << c.record;
  }
  setUpDotVariant(3);
  EXPECT_EQ(vga.dac, DotPalettes[2]) << "the variant's palette is loaded";
}

// Angles wrap within 0..4095 for either sign of their step.
TEST_F(SineDots, AnglesWrapAroundTheTurn) {
  unchained();
  struct Case {
    int variant;
    uint16_t inner, outer, innerAfter, outerAfter;
  } cases[] = {
      {4, 4090, 100, 7, 109},   // innerStep -13: inner angles grow
      {2, 10, 5, 4083, 4092},   // outerStep 4087 is -9
      {1, 5, 4090, 4088, 2},
  };
  for (const Case& c : cases) {
    setUpDotVariant(c.variant);
    dotPoints[0].innerAngle = c.inner;
    dotPoints[0].outerAngle = c.outer;
    updateDots();
    EXPECT_EQ(dotPoints[0].innerAngle, c.innerAfter) << c.variant;
    EXPECT_EQ(dotPoints[0].outerAngle, c.outerAfter) << c.variant;
  }
}

// In point set B the first record of each group has radius 0 and sits on the wandering centre;
// records beyond pointCount keep what the point set gave them.
TEST_F(SineDots, RadiusZeroSitsOnTheCentreAndUnusedRecordsStayPut) {
  unchained();
  setUpDotVariant(3);
  const DotPoint untouched = dotPoints[128];
  for (int frame = 0; frame < 50; ++frame) {
    updateDots();
    const SineEntry c = sineTable()[dotVariant.centreAngle];
    for (int record : {0, 64}) {
      EXPECT_EQ(dotPositions[record].x, (c.cos >> 9) + 160) << frame;
      EXPECT_EQ(dotPositions[record].y, (c.sin >> 8) + 200) << frame;
    }
  }
  EXPECT_EQ(dotPoints[128].innerAngle, untouched.innerAngle);
  EXPECT_EQ(dotPoints[128].outerAngle, untouched.outerAngle);
}

// A point is stamped only when its whole blob stays on the picture; otherwise it is parked at
// (0, 400), below the shown rows.
TEST_F(SineDots, ParkingAtTheEdges) {
  unchained();
  struct Case {
    int x, y;
    bool shown;
  } cases[] = {
      {4, 0, true},    {311, 100, true}, {3, 100, false},  {312, 100, false}, {100, 386, true},
      {100, 387, false}, {-1, 100, false}, {100, -1, false}, {-32768, -32768, false}, {311, 386, true},
  };
  for (const Case& c : cases) {
    dotVariant.pointCount = 1;
    dotPositions[0] = {int16_t(c.x), int16_t(c.y)};
    placeDots();
    const int x = c.shown ? c.x : 0, y = c.shown ? c.y : 400;
    EXPECT_EQ(planarSpots[0].address, 80 * y + x / 4) << c.x << "," << c.y;
    EXPECT_EQ(planarSpots[0].plane, x % 4) << c.x << "," << c.y;
  }
}

TEST_F(SineDots, BlobShapeAndCountsThatWrap) {
  unchained();
  const int x = 101, y = 50;
  pixel(x + 3, y) = 255;
  stampAt({{x, y}});
  EXPECT_EQ(total(), kBlobPixels - 1) << "255 plus 68 increments, one of them from 255 to 0";
  struct Probe {
    int dx, dy, count;
  } probes[] = {{0, 0, 0},  {0, 3, 0},  {0, 4, 1}, {0, 7, 1}, {0, 8, 0},  {1, 2, 1},  {1, 1, 0}, {2, 1, 1},
                {2, 11, 0}, {3, 0, 0},  {3, 11, 1}, {3, 12, 0}, {4, 0, 1}, {4, 11, 1}, {7, 4, 1}, {8, 5, 0}};
  for (const Probe& p : probes) EXPECT_EQ(pixel(x + p.dx, y + p.dy), p.count) << p.dx << "," << p.dy;
}

TEST_F(SineDots, OverlappingBlobsAdd) {
  unchained();
  stampAt({{100, 100}, {104, 100}, {100, 100}});
  EXPECT_EQ(total(), 3 * kBlobPixels);
  EXPECT_EQ(pixel(104, 104), 3) << "column 4 of two blobs and column 0 of the third";
  EXPECT_EQ(pixel(103, 101), 2);
  EXPECT_EQ(pixel(108, 101), 1);
}

// A stamp leaves the adapter as its last column does, whichever plane the blob starts in: the
// planes selected are column 7's, and the latches hold what its last read (row 7) found, the
// byte before its increment in that plane and the bytes beside it in the others, stamped where
// they lie in the blob.
TEST_F(SineDots, StampEndsWithTheLastColumnsPlanesAndLatches) {
  unchained();
  for (int x = 100; x < 104; ++x) {
    for (auto& plane : vga.planes) plane.fill(0);
    const int y = 50;
    stampAt({{x, y}});
    const int last = x + 7, plane = last % 4;
    EXPECT_EQ(vga.sequencer(platform::Vga::kSeqMapMask), 1 << plane) << x;
    EXPECT_EQ(vga.graphics(platform::Vga::kGfxReadMapSelect), plane) << x;
    // Write mode 1 stores the latches, in every plane, at a byte nothing has touched.
    pc::out16(platform::Vga::kGraphicsIndex, uint16_t(platform::Vga::kGfxMode | 1 << 8));
    setPlaneMask(0x0F);
    const int spare = 80 * 300;
    pc::vgaWrite(spare, 0);
    pc::out16(platform::Vga::kGraphicsIndex, platform::Vga::kGfxMode);
    for (int q = 0; q < 4; ++q) {
      const int pixelThere = 4 * (last / 4) + q;
      const int latch = q != plane && pixelThere >= x && pixelThere <= last;
      EXPECT_EQ(vga.planes[std::size_t(q)][spare], latch) << x << " plane " << q;
    }
  }
}

// However many points are parked, they stamp rows 400 to 411 only.
TEST_F(SineDots, ParkedBlobsNeverTouchTheShownRows) {
  unchained();
  dotVariant.pointCount = 200;
  for (int i = 0; i < 200; ++i) {
    const int16_t v = int16_t(i * 331 - 30000);
    dotPositions[i] = i % 2 ? DotPosition{int16_t(312 + i), v} : DotPosition{v, int16_t(387 + i)};
  }
  placeDots();
  stampDots();
  for (int plane = 0; plane < 4; ++plane) {
    for (int b = 0; b < 80 * 400; ++b) ASSERT_EQ(vga.planes[std::size_t(plane)][std::size_t(b)], 0) << plane << ":" << b;
  }
  EXPECT_EQ(total(), 200 * kBlobPixels);
  EXPECT_EQ(pixel(3, 400), 200);
  EXPECT_EQ(pixel(0, 404), 200);
}

// The DAC and the stamped total at the start of every retrace.
class SceneProbe : public platform::FrameListener {
 public:
  explicit SceneProbe(platform::Machine& m) : machine_(m) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t, const platform::VgaPicture&) override {
    const platform::Vga& vga = machine_.vga();
    for (std::size_t v = 0; v < DotPalettes.size(); ++v) {
      if (vga.dac != DotPalettes[v]) continue;
      long sum = 0;
      for (const auto& plane : vga.planes) sum = std::accumulate(plane.begin(), plane.end(), sum);
      mostStamped[v] = std::max(mostStamped[v], sum);
    }
  }
  std::array<long, 4> mostStamped{};

 private:
  platform::Machine& machine_;
};

// Cue 14 is already there when the scene starts: variant 1 stamps exactly one frame. The other
// variants run until their cues; the last fades to violet over the picture it leaves.
TEST_F(SineDots, VariantsFollowTheirCues) {
  SceneProbe probe(machine);
  machine.addFrameListener(&probe);
  const uint16_t freeBefore = pc::dosAllocate(0xFFFF).value;
  testing_support::ScriptedCueSource cues({{0, 14}, {2, 15}, {4, 16}, {6, 17}});
  runSineDotScene();
  EXPECT_GT(machine.now(), 6 * platform::kUnitsPerSecond);
  EXPECT_EQ(probe.mostStamped[0], 256 * kBlobPixels);
  for (int v = 1; v < 4; ++v) EXPECT_GT(probe.mostStamped[std::size_t(v)], 10 * 64 * kBlobPixels) << v + 1;
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(vga.dac[std::size_t(3 * i)], 20);
    ASSERT_EQ(vga.dac[std::size_t(3 * i + 1)], 0);
    ASSERT_EQ(vga.dac[std::size_t(3 * i + 2)], 40);
  }
  EXPECT_GT(total(), 0) << "the last picture stays";
  EXPECT_EQ(vga.layout(), platform::Vga::Layout::Unchained400);
  EXPECT_EQ(pc::dosAllocate(0xFFFF).value, freeBefore) << "all three blocks released";
}

}  // namespace

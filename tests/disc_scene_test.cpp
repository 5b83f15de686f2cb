// The XOR disc interference scene: disc shape and paths, parity of overlaps, the slide-in, the
// plane and palette rotation, the brightening and the two endings.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "scenes/discs/disc_scene.h"
#include "tests/support/scripted_cues.h"
#include "video/screen.h"

namespace {

TEST(DiscShape, SpanTableMirrorsTheProfile) {
  buildDiscSpanTable();
  struct Case {
    int column, top, bottom;
  } cases[] = {{0, 26, 38}, {1, 22, 42}, {25, 1, 63}, {26, 0, 64}, {37, 0, 64}, {38, 1, 63}, {62, 22, 42}, {63, 26, 38}};
  for (const Case& c : cases) {
    EXPECT_EQ(DiscSpanTable[std::size_t(c.column)].top, c.top) << c.column;
    EXPECT_EQ(DiscSpanTable[std::size_t(c.column)].bottom, c.bottom) << c.column;
  }
}

TEST(DiscShape, FirstDiscOfTheFirstFrame) {
  resetDiscScene();
  placeDiscs();
  EXPECT_EQ(discPositions[0].x, 191);
  EXPECT_EQ(discPositions[0].y, 101);
  EXPECT_EQ(discScene.phaseX1, 93);
  EXPECT_EQ(discScene.phaseY1, 91);
}

BitPlaneBuffer discsAt(std::initializer_list<DiscPosition> corners) {
  clearBitPlane(discBuffer);
  for (DiscPosition c : corners) toggleDisc(c);
  xorFillDown(discBuffer);
  return discBuffer;
}

// A pixel is set where an odd number of discs cover it.
TEST(DiscShape, OverlapsShowTheirParity) {
  buildDiscSpanTable();
  const BitPlaneBuffer one = discsAt({{40, 30}});
  int covered = 0;
  for (int k = 0; k < kDiscSize; ++k) {
    const DiscSpan s = DiscSpanTable[std::size_t(k)];
    covered += s.bottom - s.top;
    EXPECT_FALSE(pixelSet(one, 40 + k, 30 + s.top - 1)) << k;
    EXPECT_TRUE(pixelSet(one, 40 + k, 30 + s.top)) << k;
    EXPECT_TRUE(pixelSet(one, 40 + k, 30 + s.bottom - 1)) << k;
    EXPECT_FALSE(pixelSet(one, 40 + k, 30 + s.bottom)) << k;
  }
  int set = 0;
  for (uint8_t b : one.bytes) set += __builtin_popcount(b);
  EXPECT_EQ(set, covered);

  EXPECT_EQ(discsAt({{40, 30}, {40, 30}}).bytes, BitPlaneBuffer{}.bytes) << "two at one place cancel";
  EXPECT_EQ(discsAt({{40, 30}, {40, 30}, {40, 30}}).bytes, one.bytes) << "three look like one";
  // Pixel (45, 32) lies inside discs at x = 0, 20 and 40.
  EXPECT_FALSE(pixelSet(discsAt({{0, 0}, {20, 0}}), 45, 32));
  EXPECT_TRUE(pixelSet(discsAt({{0, 0}, {20, 0}, {40, 0}}), 45, 32));
}

// At and just past each edge of the picture a disc's outline is the one toggled pixel by pixel:
// the pixels outside are left out and none lands on the next row or in the next byte.
TEST(DiscShape, OutlinesAtTheEdgesAreThoseOfSinglePixels) {
  buildDiscSpanTable();
  const DiscPosition corners[] = {{0, 0}, {256, 135}, {256, 136}, {257, 135}, {-1, 40}, {-63, 10}, {100, -1},
                                  {300, 150}, {5, 199}, {319, 199}, {-64, -64}};
  for (DiscPosition c : corners) {
    clearBitPlane(discBuffer);
    toggleDisc(c);
    BitPlaneBuffer expected{};
    for (int k = 0; k < kDiscSize; ++k) {
      const DiscSpan s = DiscSpanTable[std::size_t(k)];
      togglePixel(expected, c.x + k, c.y + s.top);
      togglePixel(expected, c.x + k, c.y + s.bottom);
    }
    EXPECT_EQ(discBuffer.bytes, expected.bytes) << c.x << "," << c.y;
  }
}

// The paths repeat after 360 frames: over one period no disc reaches column 318 or row 198,
// and the lower outlines never toggle row 199.
TEST(DiscShape, DiscsStayInsideThePicture) {
  buildDiscSpanTable();
  resetDiscScene();
  for (int frame = 1; frame <= 360; ++frame) {
    clearBitPlane(discBuffer);
    placeDiscs();
    for (const DiscPosition& p : discPositions) toggleDisc(p);
    for (int x = 0; x < kBitPlaneWidth; ++x) ASSERT_FALSE(pixelSet(discBuffer, x, 199)) << frame;
    xorFillDown(discBuffer);
    for (int y = 0; y < kBitPlaneHeight; ++y) {
      ASSERT_FALSE(pixelSet(discBuffer, 318, y) || pixelSet(discBuffer, 319, y)) << frame;
    }
    for (int x = 0; x < kBitPlaneWidth; ++x) ASSERT_FALSE(pixelSet(discBuffer, x, 198)) << frame;
  }
  EXPECT_EQ(discScene.phaseX1, 90);
  EXPECT_EQ(discScene.phaseY1, 90);
}

class DiscScene : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  platform::Vga& vga = machine.vga();

  void SetUp() override {
    cueValue = 0;
    setMode0Dh();
    buildDiscSpanTable();
    resetDiscScene();
  }
  void TearDown() override { cueValue = 0; }
  uint16_t displayStart() const {
    return uint16_t(vga.crtc(platform::Vga::kCrtcStartHigh) << 8 | vga.crtc(platform::Vga::kCrtcStartLow));
  }
  const uint8_t* colourOf(int pixelValue) const { return &vga.dac[std::size_t(3 * (pixelValue < 8 ? pixelValue : pixelValue + 8))]; }
};

// Each frame writes one plane, 3, 2, 1, 0, 3, ..., and the palette phase of that frame shows
// blue 40 exactly for the pixel values that hold that plane's bit.
TEST_F(DiscScene, PlaneWrittenAndPalettePhaseStayInStep) {
  constexpr uint8_t kSentinel = 0x5A;
  for (int frame = 1; frame <= 12; ++frame) {
    for (auto& plane : vga.planes) std::fill_n(plane.begin(), 8000, kSentinel);
    ASSERT_TRUE(runDiscFrame());
    int written = -1;
    for (int p = 0; p < 4; ++p) {
      if (std::equal(discBuffer.bytes.begin(), discBuffer.bytes.end(), vga.planes[std::size_t(p)].begin())) {
        ASSERT_EQ(written, -1) << "one plane a frame";
        written = p;
      } else {
        ASSERT_TRUE(std::all_of(vga.planes[std::size_t(p)].begin(), vga.planes[std::size_t(p)].begin() + 8000,
                                [](uint8_t b) { return b == kSentinel; }));
      }
    }
    ASSERT_EQ(written, 3 - (frame - 1) % 4) << frame;
    for (int v = 0; v < 16; ++v) {
      const uint8_t* rgb = colourOf(v);
      EXPECT_EQ(rgb[0], 0);
      EXPECT_EQ(rgb[1], 0);
      if (v & (1 << written)) {
        EXPECT_EQ(rgb[2], 40) << "frame " << frame << " value " << v;
      } else {
        EXPECT_LT(rgb[2], 40) << "frame " << frame << " value " << v;
      }
    }
  }
}

// The whole run to the frame limit: the slide-in of 200 frames, display start 0 from frame 201,
// the brightening after frame 6000 and the end after frame 6070.
TEST_F(DiscScene, SlideInBrighteningAndTheFrameLimit) {
  setDisplayStart(8000);
  for (int frame = 1; frame <= 6070; ++frame) {
    const bool more = runDiscFrame();
    ASSERT_EQ(more, frame < 6070) << frame;
    ASSERT_EQ(displayStart(), frame <= 200 ? 8000 - 40 * (frame - 1) : 0) << frame;
    const int b = frame > 6000 ? frame - 6000 : 0;  // 1 to 70 in the frames after frame 6000
    if (frame >= 5990) {
      const uint8_t* background = colourOf(0);
      const uint8_t* newest = colourOf(8 >> ((frame - 1) % 4));
      ASSERT_EQ(background[0], std::min(b, 63)) << frame;
      ASSERT_EQ(background[2], std::min(20 + b, 63)) << frame;
      ASSERT_EQ(newest[2], std::min(40 + b, 63)) << frame;
    }
    if (b >= 63) {
      for (int v = 0; v < 16; ++v) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(colourOf(v)[c], 63) << "white from frame 6063 on: " << frame;
      }
    }
  }
}

// Cue 19 before the first frame: nothing of the picture or palette changes, and the screen keeps
// showing the page at 8000.
TEST_F(DiscScene, CueInTheFirstFrameEndsBeforeAnyWrite) {
  const uint8_t colours[4 * 3] = {0, 0, 20, 20, 0, 40, 30, 0, 50, 40, 0, 60};
  writeDac(0, colours, 4);
  for (auto& plane : vga.planes) std::fill(plane.begin(), plane.end(), 0x33);
  const auto planes = vga.planes;
  const auto dac = vga.dac;
  cueValue = 19;
  const platform::EmuTime before = machine.now();
  runDiscScene();
  EXPECT_EQ(machine.now(), before) << "not even a retrace";
  EXPECT_EQ(vga.planes, planes);
  EXPECT_EQ(vga.dac, dac);
  EXPECT_EQ(displayStart(), 8000);
}

TEST_F(DiscScene, CueDuringTheSlideInLeavesTheDisplayStartReached) {
  testing_support::ScriptedCueSource cues({{1.0, 19}});
  runDiscScene();
  const uint16_t frames = discScene.discFrameCount;
  EXPECT_NEAR(frames, 70, 2);
  EXPECT_EQ(displayStart(), 8000 - 40 * frames);
}

}  // namespace

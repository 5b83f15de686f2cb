// The dot tunnel: its precomputed spirals and path, projection and plotting, how its main
// phase ends, and its blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/pc/machine.h"
#include "scenes/tunnel/tunnel_geometry.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scripted_cues.h"
#include "video/sine_table.h"
#include "video/title_picture.h"

namespace {

// Gives each test a current machine, a sine table and six empty spiral variants. `owned` holds the
// variants' memory, while `variants` is the plain pointer array that buildSpirals and TunnelState
// take.
class TunnelTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  // Declared after the machine, so it is destroyed first and never outlasts the machine it refers
  // to.
  platform::MachineScope scope{machine};
  std::vector<std::unique_ptr<SpiralVariant>> owned;
  SpiralVariant* variants[kSpiralVariants];
  PathTable path{};

  void SetUp() override {
    testing_support::prepareShellForScenes();
    buildSineTable(true);
    for (SpiralVariant*& v : variants) {
      owned.push_back(std::make_unique<SpiralVariant>());
      v = owned.back().get();
    }
  }
  // The stored column and row offset of a dot at this angle and radius.
  static std::pair<int, int> place(int angle, int radius) {
    // The table's values are fractions of 32768, which the shift by 15 takes out again, rounding
    // down for negative products. The centre is column 160, row 100, and the row is stored already
    // multiplied by 320.
    const SineEntry& e = sineTable()[angle];
    return {((radius * e.cos) >> 15) + 160, (((radius * e.sin) >> 15) + 100) * 320};
  }
};

TEST_F(TunnelTest, SpiralSlotsRadiiAndAccumulators) {
  EXPECT_EQ(spiralRadius(0), 41);
  EXPECT_EQ(spiralRadius(4095), 272);
  // Variants 2b and 2b + 1 share an accumulator that starts at 128 b.
  const int ends[kSpiralVariants] = {96, 192, 224, 320, 352, 448};
  // Each build moves the accumulator on by 96 and returns it, and the odd variant continues from
  // there: for b = 1 it goes 128, 224, 320. The next pair starts at 128 b again, not at the last
  // end.
  for (int b = 0; b < 3; ++b) {
    int a = buildSpiralVariant(*variants[2 * b], 2 * b, 128 * b, sineTable());
    EXPECT_EQ(a, ends[2 * b]);
    EXPECT_EQ(buildSpiralVariant(*variants[2 * b + 1], 2 * b + 1, a, sineTable()), ends[2 * b + 1]);
  }
  // Farthest dot of variant 0: angle 384, radius 41; nearest: angle 2644, radius 272.
  EXPECT_EQ(variants[0]->column[4095], 194);
  // 38080 is row 119 times 320.
  EXPECT_EQ(variants[0]->rowOffset[4095], 38080);
  EXPECT_EQ(place(384, 41), std::pair(194, 38080));
  // A negative column is kept as it is; clipping is left to the projection, after the path has
  // shifted the dot.
  EXPECT_EQ(variants[0]->column[0], -7);
  EXPECT_EQ((std::pair<int, int>(variants[0]->column[0], variants[0]->rowOffset[0])), place(2644, 272));

  std::vector<std::unique_ptr<SpiralVariant>> again;
  SpiralVariant* built[kSpiralVariants];
  for (SpiralVariant*& v : built) {
    again.push_back(std::make_unique<SpiralVariant>());
    v = again.back().get();
  }
  // The one call for all six must give, byte for byte, what the builds chained by hand above gave.
  buildSpirals(built, sineTable());
  for (int v = 0; v < kSpiralVariants; ++v) {
    EXPECT_EQ(std::memcmp(built[v], variants[v], sizeof(SpiralVariant)), 0) << "variant " << v;
  }
}

TEST_F(TunnelTest, PathRepeatsEvery256Entries) {
  buildPath(path, sineTable());
  struct Case {
    int k, dx, dy;
  } cases[] = {{0, 7, 0}, {64, 0, 55}, {128, -8, 0}, {192, 0, -56}};
  for (const Case& c : cases) {
    // The copies let a reader index past 255 without wrapping: slot 4095 uses the entry 511 after
    // the path start, so a start of 252 reaches entry 763.
    for (int copy : {0, 256, 512}) {
      EXPECT_EQ(path.dx[c.k + copy], c.dx) << c.k + copy;
      EXPECT_EQ(path.dyRows[c.k + copy], c.dy * 320) << c.k + copy;
    }
  }
}

TEST_F(TunnelTest, GradientIsBlueOnly) {
  struct Case {
    int entry, blue;
  } cases[] = {{1, 2}, {10, 20}, {11, 20}, {12, 21}, {13, 21}, {14, 22}, {59, 44}, {60, 45}, {61, 45}, {62, 37}, {63, 29}, {64, 21}};
  // Entries are counted from 1 and take three bytes, blue last, so the blue of entry 10 is at
  // index 29.
  for (const Case& c : cases) EXPECT_EQ(TunnelGradient[std::size_t(3 * (c.entry - 1) + 2)], c.blue) << c.entry;
  for (int e = 0; e < kGradientEntries; ++e) {
    EXPECT_EQ(TunnelGradient[std::size_t(3 * e)], 0);
    EXPECT_EQ(TunnelGradient[std::size_t(3 * e + 1)], 0);
  }
}

TEST_F(TunnelTest, ProjectionBendsInGroupsOfEightAndClipsToTheScreen) {
  buildSpirals(variants, sineTable());
  buildPath(path, sineTable());
  TunnelList a{}, b{};
  TunnelState s{{variants[0], variants[1], variants[2], variants[3], variants[4], variants[5]}, &path, &a, &b};
  s.tunnelPhase = 2;
  s.pathStart = 40;
  projectTunnel(s);
  // The state starts with `a` as its current list; projecting turns to the other one and fills
  // that.
  EXPECT_EQ(s.current, &b);
  const SpiralVariant& v = *variants[2];
  int visible = 0;
  for (int slot = 0; slot < kTunnelSlots; ++slot) {
    // Eight neighbouring slots share one path entry. Subtracting the entry at the path start
    // leaves slots 0 to 7 unshifted, and the bend grows from there.
    int n = slot / 8;
    int x = v.column[slot] + path.dx[40 + n] - path.dx[40];
    int y = v.rowOffset[slot] + path.dyRows[40 + n] - path.dyRows[40];
    // Column and row are tested apart, since a column of 320 added to a row offset would land on
    // the next row. 63680 is row 199 times 320.
    bool on = x >= 0 && x <= 319 && y >= 0 && y <= 63680;
    visible += on;
    // 64000 is the first offset behind the 320 x 200 visible bytes, so a clipped dot still has a
    // place to be written, out of sight.
    ASSERT_EQ(b.offset[slot], on ? y + x : 64000) << slot;
  }
  EXPECT_EQ(b.offset[0], 64000) << "the nearest dot of each variant is off screen";
  // Without this a projection that clipped everything could agree with the formula and pass.
  EXPECT_GT(visible, 3000);

  advanceTunnel(s);
  EXPECT_EQ(s.tunnelPhase, 3);
  EXPECT_EQ(s.pathStart, 44);
  // The last phase and the last path start: 5 goes back to 0, as there are six variants, and 252 +
  // 4 = 256 wraps to 0.
  s.tunnelPhase = 5;
  s.pathStart = 252;
  advanceTunnel(s);
  EXPECT_EQ(s.tunnelPhase, 0);
  EXPECT_EQ(s.pathStart, 0);
}

TEST_F(TunnelTest, PlotColoursGroupsFarToNearAndTheLastClosingFrameOnlySlots0To63) {
  TunnelList a{}, b{};
  TunnelState s{{}, &path, &a, &b};
  // The largest offset is 4095 * 15 = 61425, which fits 16 bits and stays on the screen.
  for (int slot = 0; slot < kTunnelSlots; ++slot) a.offset[slot] = uint16_t(slot * 15);  // every slot its own pixel
  a.offset[4095] = a.offset[0];  // a later write wins
  plotTunnel(s, 64);
  // The colour is 64 - slot / 64, so slot 0 would leave 64 here; the 1 shows that slot 4095 was
  // written after it.
  EXPECT_EQ(pc::vgaRead(0), 1);
  EXPECT_EQ(pc::vgaRead(63 * 15), 64);
  EXPECT_EQ(pc::vgaRead(64 * 15), 63);
  EXPECT_EQ(pc::vgaRead(4094 * 15), 1);

  pc::vgaFill(0, 0, 65536);
  // The second argument is the number of groups of 64 slots to draw, counted from slot 0. One
  // group leaves only the nearest dots, in colour 64.
  plotTunnel(s, 1);
  std::vector<uint8_t> screen = testing_support::screenBytes(machine);
  EXPECT_EQ(testing_support::litPixels(screen), 64);
  for (int slot = 0; slot < 64; ++slot) EXPECT_EQ(screen[std::size_t(slot * 15)], 64);

  // Erasing works from the previous list, so the list just plotted is put there by hand.
  s.previous = &a;
  eraseTunnel(s);
  EXPECT_EQ(testing_support::litPixels(testing_support::screenBytes(machine)), 0);
}

// The main phase ends at the first frame after which the cue value is 20 or more.
TEST(TunnelScene, MainPhaseEndsAtCue20OrAboveAndTheTitleComesBack) {
  struct Case {
    uint8_t cue;
    bool ends;
  } cases[] = {{19, false}, {20, true}, {21, true}, {255, true}};
  for (const Case& c : cases) {
    // A new machine for each case starts the clock at zero, so now() after the scene is the
    // scene's length.
    platform::Machine machine({});
    platform::MachineScope scope(machine);
    testing_support::prepareShellForScenes();
    // Logs an allocation as + and its size, a release as - and the block's place in the order of
    // allocation: the path is the sixth block, hence -5.
    testing_support::BlockLog log(machine);
    // The 20 at three seconds ends the scene in the case where 19 must not.
    testing_support::ScriptedCueSource cues({{1.0, c.cue}, {3.0, 20}});
    runTunnelScene();
    double seconds = double(machine.now()) / platform::kUnitsPerSecond;
    // 64 closing frames of two refreshes each, then the ending's retrace.
    double closing = (64 * 2 + 1) / 70.086;
    // The closing is 129 refreshes, about 1.84 s, so the scene lasts about 2.84 s when the first
    // cue ends it and 4.84 s when it does not.
    EXPECT_NEAR(seconds, (c.ends ? 1.0 : 3.0) + closing, 0.05) << int(c.cue);

    // Spirals 4-5, 2-3, 0-1, the two lists, the path; released path first, spirals last.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"+3072", "+3072", "+3072", "+512", "+512", "+288", "-5", "-3", "-4", "-0",
                                                     "-1", "-2"}));
    std::vector<uint8_t> screen = testing_support::screenBytes(machine);
    for (int r = 0; r < kTitleHeight; r += 15) {
      for (int x = 0; x < kTitleWidth; x += 10) {
        // 16075 is row 50, column 75, and 768 skips the palette. A sample of every 15th row and
        // 10th column is enough to tell that the picture is back.
        ASSERT_EQ(screen[std::size_t(16075 + 320 * r + x)], TitlePicture[std::size_t(768 + kTitleWidth * r + x)]);
      }
    }
  }
}

}  // namespace

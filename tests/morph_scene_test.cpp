// The morph scene: its clouds and morph passes, the three hook bodies, and a whole run on
// scripted cues with its block requests.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "scenes/morph/logo_masks.h"
#include "scenes/morph/morph_clouds.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/morph/morph_state.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scripted_cues.h"
#include "tests/support/test_machine.h"
#include "video/sine_table.h"

namespace {

using testing_support::BlockLog;

// Each test gets a fresh machine. The scope is declared after the machine, so it is destroyed
// first. The four buffers each hold a full cloud of kCloudPoints entries, because the routines
// under test take bare pointers and no length.
class MorphTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  std::vector<CloudPoint> from = std::vector<CloudPoint>(kCloudPoints), to = from, work = from;
  std::vector<MorphPoint> block = std::vector<MorphPoint>(kCloudPoints);

  // The sine table has to be filled before any test body runs: the arched cloud and the wave both
  // read it through sineTable().
  void SetUp() override {
    testing_support::prepareShellForScenes();
    buildSineTable(true);
  }
};

// The parameter t counts down from n to 0, and the result is target + delta * t / n with delta =
// source - target. Arithmetic stays in 16 bits, so a delta that overflows still lands on the
// source: z goes from 32000 to -32000, delta wraps to -1536, and -32000 - 1536 wraps back to
// 32000.
TEST_F(MorphTest, InterpolationRunsFromSourceToTargetAndOneStepPast) {
  for (int n = 0; n < kCloudPoints; ++n) {
    from[n] = {int16_t(n - 1800), int16_t(-3 * n), int16_t(32000)};
    to[n] = {int16_t(1800 - n), int16_t(7 * (n % 100)), int16_t(-32000)};  // z delta wraps
  }
  prepareMorph(from.data(), to.data(), block.data());
  EXPECT_EQ(block[0].z.delta, int16_t(64000 - 65536));
  const int16_t n = 160;
  struct Case {
    int16_t t;
    const char* what;
  } cases[] = {{n, "t = N: the source"}, {0, "t = 0: the target"}, {-1, "t = -1: one step past"}, {80, "halfway"}};
  for (const Case& c : cases) {
    interpolateMorph(block.data(), c.t, n, work.data());
    // A stride of 599 samples points across the whole cloud without testing each one.
    for (int i = 0; i < kCloudPoints; i += 599) {
      const MorphPoint& m = block[i];
      auto same = [](const CloudPoint& a, const CloudPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
      if (c.t == n) {
        EXPECT_TRUE(same(work[i], from[i])) << c.what;
      } else if (c.t == 0) {
        EXPECT_TRUE(same(work[i], to[i])) << c.what;
      } else if (c.t == -1) {
        EXPECT_EQ(work[i].x, int16_t(to[i].x - m.x.delta / n)) << c.what;  // trunc toward zero
        EXPECT_EQ(work[i].y, int16_t(to[i].y - m.y.delta / n)) << c.what;
        EXPECT_EQ(work[i].z, int16_t(to[i].z - m.z.delta / n)) << c.what;
      } else {
        // Only point 0 is checked here: its delta is -1800 - 1800 = -3600, and 1800 + (-3600 * 80
        // / 160) = 0.
        EXPECT_EQ(work[0].x, 0) << "halfway from -1800 to 1800";
      }
    }
  }
  // Truncation toward zero on both sides: delta 159 and -159 at t = -1 both stay on target.
  from[0] = {159, -159, 0};
  to[0] = {0, 0, 0};
  prepareMorph(from.data(), to.data(), block.data());
  interpolateMorph(block.data(), -1, n, work.data());
  EXPECT_EQ(work[0].x, 0);
  EXPECT_EQ(work[0].y, 0);
}

// Points are stored as 48 * row + column. The two clouds run x in opposite directions, and a set
// mask entry means positive z in the arched cloud but negative z in the flat one. For flat point
// 1800, row 37 and column 24 give x = 2100 - 2072 = 28 and y = 0.
TEST_F(MorphTest, LogoCloudsFollowTheirGridAndMasks) {
  buildArchedCloud(work.data(), ArchedMask.data(), sineTable());
  for (int r : {0, 37, 74}) {
    // The arched depth depends on the column alone, and the back value is the front one negated
    // minus one, as in 1366 and -1367.
    for (auto [c, front, back] : {std::tuple{0, 1366, -1367}, std::tuple{24, 1919, -1920}, std::tuple{47, 1407, -1408}}) {
      const CloudPoint& p = work[std::size_t(48 * r + c)];
      EXPECT_EQ(p.x, -2100 + 56 * r);
      EXPECT_EQ(p.y, -1344 + 56 * c);
      EXPECT_EQ(p.z, ArchedMask[std::size_t(48 * r + c)] ? front : back) << r << "," << c;
    }
  }
  buildFlatCloud(work.data(), FlatMask.data());
  for (int n : {0, 47, 1800, 3599}) {
    EXPECT_EQ(work[n].x, 2100 - 56 * (n / 48));
    EXPECT_EQ(work[n].y, -1344 + 56 * (n % 48));
    EXPECT_EQ(work[n].z, FlatMask[std::size_t(n)] ? -1024 : 1024);
  }
}

TEST_F(MorphTest, WaveLiftsOnlyTheFrontHalfAndMovesOn) {
  // Even points sit at z = 0 and odd ones at -1, so the test pins the boundary: zero counts as
  // front and is waved, while the smallest negative depth is left as it is.
  for (int n = 0; n < kCloudPoints; ++n) work[n] = {0, 0, int16_t(n % 2 ? -1 : 0)};
  work[5] = {0, 0, -32000};
  // applyWave rewrites the cloud in place, so the depths that decide front or back must be copied
  // first.
  std::vector<CloudPoint> before = work;
  WavePhases phases{4000, 100};
  applyWave(work.data(), phases, sineTable());
  const SineEntry* s = sineTable();
  for (int n = 0; n < kCloudPoints; ++n) {
    int r = n / 48;
    if (before[n].z < 0) {
      EXPECT_EQ(work[n].z, before[n].z) << n;
    } else {
      EXPECT_EQ(work[n].z, (s[(100 + n + 1) % 4096].sin >> 6) + (s[(4000 + r + 1) % 4096].cos >> 7)) << n;
    }
  }
  // Both phases advance by 128 per call and wrap at 4096: 4000 + 128 = 4128 becomes 32, whereas
  // 100 becomes 228 without wrapping.
  EXPECT_EQ(phases.row, (4000 + 128) % 4096);
  EXPECT_EQ(phases.point, 228);
}

TEST_F(MorphTest, ZoomFliesInBacksOffAndEndsAfter333Calls) {
  MorphVariables& v = morphVariables;
  v.zoomPosition = 4096;
  toggleHook(zoomHook);
  // These starting speeds differ from the 18, 20 and 17 expected at the end, so the final checks
  // fail unless the zoom body changes the speeds itself.
  setSpeeds(1, 2, 3);
  EXPECT_EQ(v.camera.viewerDistance, 8000) << "before the first call";
  // The dummy entry at index 0 makes each index equal its call number.
  std::vector<int> distance{0};
  for (int call = 1; call <= 333; ++call) {
    zoomHookBody();
    distance.push_back(v.camera.viewerDistance);
    if (call < 333) {
      ASSERT_TRUE(hookEnabled(zoomHook)) << call;
    }
  }
  EXPECT_EQ(distance[1], 18455);
  EXPECT_EQ(distance[205], 2097);
  EXPECT_EQ(distance[332], 5268);
  EXPECT_EQ(distance[333], 5268) << "the last call leaves D alone";
  EXPECT_FALSE(hookEnabled(zoomHook));
  EXPECT_EQ(v.speedX, 18);
  EXPECT_EQ(v.speedY, 20);
  EXPECT_EQ(v.speedZ, 17);
}

// One turn is 16384 units. Speeds of a whole turn and more are included because a single
// subtraction would not be enough: 16383 + 40000 = 56383, which is still 39999 after taking off
// one turn.
TEST_F(MorphTest, AnglesStayInsideOneTurnForAnySpeed) {
  MorphVariables& v = morphVariables;
  for (uint16_t speed : {uint16_t(0), uint16_t(1), uint16_t(8191), uint16_t(16383), uint16_t(16384), uint16_t(40000)}) {
    setSpeeds(speed, uint16_t(speed / 3), uint16_t(16384 - speed % 16384));
    v.camera.angleX = 16383;
    for (int call = 0; call < 500; ++call) {
      angleHookBody();
      ASSERT_LT(v.camera.angleX, 16384) << speed;
      ASSERT_LT(v.camera.angleY, 16384) << speed;
      ASSERT_LT(v.camera.angleZ, 16384) << speed;
    }
  }
  // A sum of exactly 16384 must become 0; a wrap that acted only above one turn would leave the
  // angle out of range.
  v.camera.angleX = 16380;
  v.speedX = 4;
  angleHookBody();
  EXPECT_EQ(v.camera.angleX, 0);
}

// The hook stays on at 0 and goes off at -1, so a counter of k takes k + 1 calls: 2 takes three
// here, and 160 would take 161.
TEST_F(MorphTest, MorphHookCountsPastZeroAndSwitchesItselfOff) {
  morphVariables.morphCounter = 2;
  toggleHook(morphHook);
  for (int expected : {1, 0}) {
    morphHookBody();
    EXPECT_EQ(morphVariables.morphCounter, expected);
    EXPECT_TRUE(hookEnabled(morphHook));
  }
  morphHookBody();
  EXPECT_EQ(morphVariables.morphCounter, -1);
  EXPECT_FALSE(hookEnabled(morphHook));
}

// Cues as the music gives them: the set-up before cue 1, five morphs and the holds between.
const std::vector<testing_support::ScriptedCue> kMorphCues = {{0.5, 1},  {2.0, 2},   {4.0, 3},   {7.0, 4},  {10.0, 5},
                                                               {12.0, 6}, {16.0, 7}, {18.0, 8}, {20.0, 9}};

// The scene's state as it stood when one frame was captured. The time serves only the failure
// messages.
struct FrameSample {
  double seconds;
  uint8_t cue;
  uint16_t waveRow;
  bool morphing;
};

// Ignores the picture and reads the scene's globals at each capture, which lets the test check
// per-frame behaviour after the run has ended.
class FrameSampler : public platform::FrameListener {
 public:
  explicit FrameSampler(platform::Machine& m) : machine_(m) {}
  bool wantsPictures() const override { return true; }
  void onCapture(int64_t, const platform::VgaPicture&) override {
    samples.push_back({double(machine_.now()) / platform::kUnitsPerSecond, currentCue(), morphVariables.wave.row,
                       hookEnabled(morphHook)});
  }
  std::vector<FrameSample> samples;

 private:
  platform::Machine& machine_;
};

TEST(MorphScene, RunsItsPhasesOnCuesWithItsBlocksInOrder) {
  testing_support::SceneMachine scene;
  platform::Machine& machine = scene.machine;
  // The log writes "+size" for a request and "-index" for a release, with requests numbered from
  // 0. So "-6" and "-7" are S2 and S3, the seventh and eighth blocks requested.
  BlockLog log(machine);
  FrameSampler sampler(machine);
  machine.addFrameListener(&sampler);
  testing_support::ScriptedCueSource cues(kMorphCues);

  // The call returns only when the scene is over, so the log, the sampler and the cues must all be
  // in place before it.
  runMorphScene();

  // M2..M5, M1, S1, S2, S3, W, two dot lists; S2 and S3 go after the set-up; at the end S1,
  // the dot lists, W and M1..M5.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"+2700", "+2700", "+2700", "+2700", "+2700", "+1350", "+1350", "+1350",
                                                   "+1350", "+675", "+675", "-6", "-7", "-5", "-9", "-10", "-8", "-4", "-0",
                                                   "-1", "-2", "-3"}));
  EXPECT_EQ(currentCue(), 9);
  EXPECT_FALSE(hookEnabled(angleHook));
  EXPECT_FALSE(hookEnabled(morphHook));
  EXPECT_FALSE(hookEnabled(zoomHook)) << "the zoom ended on its own about 8 s after cue 2";
  // 5268 is the distance at which the zoom ends; the scene takes off another 300 afterwards.
  EXPECT_EQ(morphVariables.camera.viewerDistance, 5268 - 300);

  // The wave moves only while the flat cloud is held (P5 and P6: from the end of the morph
  // after cue 4 to cue 6), and every frame there.
  int waveFrames = 0, morphFrames = 0;
  bool morphedAfterCue4 = false, morphedAfterCue6 = false, wasMorphing = false;
  uint16_t last = 0;
  for (const FrameSample& s : sampler.samples) {
    // One wave step adds 128 modulo 4096, so the phase returns to an old value only after 32 steps
    // and a single step always shows.
    bool moved = s.waveRow != last;
    last = s.waveRow;
    // The hook is sampled after the frame: a morph's last frame already sees it off.
    bool morphFrame = s.morphing || wasMorphing;
    wasMorphing = s.morphing;
    morphFrames += morphFrame;
    // These flags latch: the hold opens once the cue 4 morph has been seen and finished, and
    // closes for good when the cue 6 morph starts.
    morphedAfterCue4 |= s.morphing && s.cue == 4;
    morphedAfterCue6 |= s.morphing && s.cue == 6;
    bool heldFlat = morphedAfterCue4 && !morphedAfterCue6 && !morphFrame;
    EXPECT_EQ(moved, heldFlat) << "at " << s.seconds << " s, cue " << int(s.cue);
    waveFrames += moved;
  }
  // Without this floor the loop would also pass if the hold never came and the wave never moved.
  EXPECT_GT(waveFrames, 200);
  // Five morphs of 161, 121, 241, 61, 61 hook calls, 10 ms each: about 45 s / 7 frames.
  EXPECT_NEAR(morphFrames, 6.45 * 70.086, 10);
}

}  // namespace

// What the morph scene shows with the show's own music and clouds (the built TIDEPOOL.MOD and
// OBJECTS.DAT), where the view depends on the angles the cues leave the cloud at. While the
// flat logo waves the rotation speeds are 0, so the view of that whole phase is the one its
// first frame shows: the sheet face on, reading left to right and upright. The starfish forms
// when only one angle still turns: halfway through its phase it shows its face, not its edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "runtime/cues.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/morph/morph_state.h"
#include "shell/entry.h"
#include "tests/support/scene_harness.h"
#include "tests/support/test_machine.h"

namespace {

struct LitBox {
  int left = 320, right = -1, top = 200, bottom = -1;
};

LitBox litBox(const std::vector<uint8_t>& screen) {
  LitBox box;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!screen[std::size_t(y * 320 + x)]) continue;
      box.left = std::min(box.left, x), box.right = std::max(box.right, x);
      box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

struct FirstWaveFrame {
  std::vector<uint8_t> screen;
  CloudAngles angles{};
  int16_t viewerDistance = 0;
  std::vector<CloudPoint> marks;  // the word's left, right, top and bottom ends, as drawn
};

// Where the flat cloud's grid puts the middle of the word's left and right ends and of its
// top and bottom edges (x runs from 2100 at the first letter to -2100, y from -1344 down).
const CloudPoint kMarks[4] = {{2100, 0, 0}, {-2100, 0, 0}, {0, -1344, 0}, {0, 1288, 0}};

struct MorphViews {
  FirstWaveFrame wave;
  std::vector<uint8_t> starfish;
};

// The starfish phase runs from the end of the morph after cue 8 (0.61 s) to cue 9, 3.84 s later.
constexpr double kStarfishMiddle = 0.61 + 3.84 / 2;

// Keeps the first frame of the waving flat logo and the starfish halfway through its phase,
// then powers the machine off.
class ViewWatcher : public platform::FrameListener {
 public:
  ViewWatcher(platform::Machine& m, MorphViews& out) : machine_(m), views_(out) {}
  void onCapture(int64_t, const platform::VgaPicture&) override {
    double now = double(machine_.now()) / platform::kUnitsPerSecond;
    if (currentCue() == 8 && cue8_ < 0) cue8_ = now;
    if (cue8_ >= 0 && now >= cue8_ + kStarfishMiddle) {
      views_.starfish = testing_support::screenBytes(machine_);
      throw platform::PowerOff{};
    }
    // The wave moves only while the flat logo is held, so the first capture whose wave phase
    // has left 0 is the first frame of that hold.
    if (morphVariables.wave.row != 0 && views_.wave.screen.empty()) keepWaveFrame();
  }

 private:
  void keepWaveFrame() {
    FirstWaveFrame& frame = views_.wave;
    const CloudCamera& c = morphVariables.camera;
    frame.screen = testing_support::screenBytes(machine_);
    frame.angles = {c.angleX, c.angleY, c.angleZ};
    frame.viewerDistance = c.viewerDistance;
    std::vector<CloudPoint> cloud(kCloudPoints);
    std::copy(std::begin(kMarks), std::end(kMarks), cloud.begin());
    rotateCloud(cloud.data(), frame.angles, sineTable());
    frame.marks.assign(cloud.begin(), cloud.begin() + 4);
  }

  platform::Machine& machine_;
  MorphViews& views_;
  double cue8_ = -1;
};

struct ScreenPoint {
  int x, y;
};

ScreenPoint project(const CloudPoint& p, int16_t distance) {
  int q = distance - p.z;
  return {p.x * 256 / q, p.y * 256 / q};
}

class MorphViewsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::ScratchDirectory dir;
    for (const char* name : {"TIDEPOOL.MOD", "OBJECTS.DAT"}) {
      std::filesystem::copy_file(std::filesystem::path(TIDEPOOL_BUILD_DIR) / name, dir.path() / name);
    }
    platform::MachineConfig config;
    config.keys = "2";
    platform::Machine machine(config);
    ViewWatcher watcher(machine, views);
    machine.addFrameListener(&watcher);
    platform::MachineScope scope(machine);
    resetMorphVariables();
    try {
      startProgram();
    } catch (const platform::PowerOff&) {
    }
  }
  static MorphViews views;
};

MorphViews MorphViewsTest::views;

TEST_F(MorphViewsTest, FlatLogoFacesTheViewerUprightAndReadingLeftToRight) {
  const FirstWaveFrame& frame = views.wave;
  ASSERT_EQ(frame.screen.size(), 64000u) << "the wave never began";

  // The lit pixels cover most of the width and a band of the height, not a line or a strip.
  LitBox box = litBox(frame.screen);
  EXPECT_GE(box.right - box.left, 192) << "lit from x " << box.left << " to " << box.right;
  EXPECT_GE(box.bottom - box.top, 80) << "lit from y " << box.top << " to " << box.bottom;
  EXPECT_GT(testing_support::litPixels(frame.screen), 2000);

  // The word's first letter is on the left and its top is up, each end well apart from the
  // other: a sheet turned edge-on, mirrored or upside down fails here. Face on and unturned the
  // word would be 204 pixels wide and 128 high; the rotation's own scaling takes up to a
  // quarter of that.
  ScreenPoint wordLeft = project(frame.marks[0], frame.viewerDistance);
  ScreenPoint wordRight = project(frame.marks[1], frame.viewerDistance);
  ScreenPoint wordTop = project(frame.marks[2], frame.viewerDistance);
  ScreenPoint wordBottom = project(frame.marks[3], frame.viewerDistance);
  EXPECT_GT(wordRight.x - wordLeft.x, 150) << "angles " << frame.angles.x << ", " << frame.angles.y << ", " << frame.angles.z;
  EXPECT_LT(std::abs(wordRight.y - wordLeft.y), 30) << "the line of the word is level";
  EXPECT_GT(wordBottom.y - wordTop.y, 75);
  EXPECT_LT(std::abs(wordBottom.x - wordTop.x), 30) << "the letters stand upright";
}

TEST_F(MorphViewsTest, StarfishShowsItsFaceHalfwayThroughItsPhase) {
  ASSERT_EQ(views.starfish.size(), 64000u) << "cue 8 never came";
  // Face on the star spans about two thirds of the width and most of the height; seen edge on
  // it is a sliver under 90 pixels wide.
  LitBox box = litBox(views.starfish);
  EXPECT_GE(box.right - box.left, 160) << "lit from x " << box.left << " to " << box.right;
  EXPECT_GE(box.bottom - box.top, 120) << "lit from y " << box.top << " to " << box.bottom;
}

}  // namespace

// The flat logo as the show's own music leaves it: while it waves the rotation speeds are 0, so
// the view of the whole phase is the one its first frame shows. Run on the built TIDEPOOL.MOD
// and OBJECTS.DAT, that frame must show the sheet face on, reading left to right and upright.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "scene_harness.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/morph/morph_state.h"
#include "shell/entry.h"
#include "test_machine.h"

namespace {

struct FirstWaveFrame {
  std::vector<uint8_t> screen;
  CloudAngles angles{};
  int16_t viewerDistance = 0;
  std::vector<CloudPoint> marks;  // the word's left, right, top and bottom ends, as drawn
};

// Where the flat cloud's grid puts the middle of the word's left and right ends and of its
// top and bottom edges (x runs from 2100 at the first letter to -2100, y from -1344 down).
const CloudPoint kMarks[4] = {{2100, 0, 0}, {-2100, 0, 0}, {0, -1344, 0}, {0, 1288, 0}};

// The wave moves only while the flat logo is held, so the first capture whose wave phase has
// left 0 is the first frame of that hold.
class WaveWatcher : public platform::FrameListener {
 public:
  WaveWatcher(platform::Machine& m, FirstWaveFrame& out) : machine_(m), out_(out) {}
  void onCapture(int64_t, const platform::RgbFrame&) override {
    if (morphVariables.wave.row == 0) return;
    const CloudCamera& c = morphVariables.camera;
    out_.screen = testing_support::screenBytes(machine_);
    out_.angles = {c.angleX, c.angleY, c.angleZ};
    out_.viewerDistance = c.viewerDistance;
    std::vector<CloudPoint> cloud(kCloudPoints);
    std::copy(std::begin(kMarks), std::end(kMarks), cloud.begin());
    rotateCloud(cloud.data(), out_.angles, sineTable());
    out_.marks.assign(cloud.begin(), cloud.begin() + 4);
    throw platform::PowerOff{};
  }

 private:
  platform::Machine& machine_;
  FirstWaveFrame& out_;
};

struct ScreenPoint {
  int x, y;
};

ScreenPoint project(const CloudPoint& p, int16_t distance) {
  int q = distance - p.z;
  return {p.x * 256 / q, p.y * 256 / q};
}

TEST(FlatLogo, FacesTheViewerUprightAndReadingLeftToRight) {
  testing_support::ScratchDirectory dir;
  for (const char* name : {"TIDEPOOL.MOD", "OBJECTS.DAT"}) {
    std::filesystem::copy_file(std::filesystem::path(TIDEPOOL_BUILD_DIR) / name, dir.path() / name);
  }
  platform::MachineConfig config;
  config.keys = "2";
  platform::VirtualMachine machine(config);
  FirstWaveFrame frame;
  WaveWatcher watcher(machine, frame);
  machine.addFrameListener(&watcher);
  {
    platform::MachineScope scope(machine);
    resetMorphVariables();
    EXPECT_THROW(startProgram(), platform::PowerOff);
  }
  ASSERT_EQ(frame.screen.size(), 64000u) << "the wave never began";

  // The lit pixels cover most of the width and a band of the height, not a line or a strip.
  int left = 320, right = -1, top = 200, bottom = -1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (!frame.screen[std::size_t(y * 320 + x)]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_GE(right - left, 192) << "lit from x " << left << " to " << right;
  EXPECT_GE(bottom - top, 80) << "lit from y " << top << " to " << bottom;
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

}  // namespace

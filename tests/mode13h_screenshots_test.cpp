// Pictures of the mode 13h scenes run one after another on scripted cues, written at 4:3 to
// build/screenshots/ for looking at: the cloud in each phase and shape, both pictures, the
// tunnel and the title at the end. Uses the built OBJECTS.DAT when there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scripted_cues.h"
#include "tests/support/test_machine.h"
#include "video/title_picture.h"

namespace {

// Runs four scenes back to back on one emulated machine and saves chosen moments as PNG files. A
// frame listener watches the captures while the scenes run and fills in each shot when its time
// has come; the last picture is rendered directly once they have returned. The data file is taken
// from the build directory if its size is right; a missing file reads as empty, fails that test
// and is replaced by a generated one.
std::vector<uint8_t> objectsFile() {
  std::ifstream in(std::string(TIDEPOOL_BUILD_DIR) + "/OBJECTS.DAT", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() == testing_support::kObjectsFileBytes ? bytes : testing_support::makeObjectsFile();
}

struct Shot {
  const char* name;
  double seconds;  // the first capture from then on that shows enough lit pixels
  int minLit;
  // Empty pixels mean that the shot has not been taken yet.
  platform::RgbFrame picture;
};

class Photographer : public platform::FrameListener {
 public:
  Photographer(platform::Machine& m, std::vector<Shot>& shots) : machine_(m), shots_(shots) {}
  void onCapture(int64_t, const platform::VgaPicture& picture) override {
    double now = double(machine_.now()) / platform::kUnitsPerSecond;
    for (Shot& s : shots_) {
      // A taken shot is never replaced. One whose time has come on too dark a screen stays open,
      // so a later capture can still fill it.
      if (!s.picture.pixels.empty() || now < s.seconds) continue;
      if (testing_support::litPixels(testing_support::screenBytes(machine_)) >= s.minLit) s.picture = platform::toRgb(picture);
    }
  }

 private:
  platform::Machine& machine_;
  std::vector<Shot>& shots_;
};

TEST(Mode13hScreenshots, EachSceneAndPhaseShowsItsPicture) {
  std::vector<uint8_t> file = objectsFile();
  testing_support::ScratchDirectory dir;
  // Has to be in place before openDataFile below.
  dir.write("OBJECTS.DAT", file);
  std::vector<Shot> shots = {
      {"cloud_p1_turning", 3.5, 1000, {}}, {"cloud_mid_morph", 4.8, 1000, {}}, {"cloud_arched", 6.5, 1000, {}},
      {"cloud_wave", 11.0, 1000, {}},      {"cloud_shape1", 15.5, 1000, {}},   {"cloud_shape2", 17.5, 1000, {}},
      {"cloud_shape3", 19.5, 1000, {}},    {"picture1", 21.5, 10000, {}},      {"picture2", 24.5, 10000, {}},
      {"tunnel_main", 29.0, 1000, {}},
  };
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  testing_support::prepareShellForScenes();
  openDataFile();
  Photographer photographer(machine, shots);
  machine.addFrameListener(&photographer);
  // Times and cue numbers. The shot times are chosen to fall between them: picture1 from 21.5 lies
  // between cue 9 at 20.0 and cue 10 at 22.0. Moving a cue means moving its shots too.
  testing_support::ScriptedCueSource cues({{0.5, 1},   {2.0, 2},   {4.0, 3},   {7.0, 4},   {10.0, 5},
                                           {12.0, 6},  {16.0, 7},  {18.0, 8},  {20.0, 9},  {22.0, 10},
                                           {23.0, 11}, {26.0, 13}, {30.0, 20}});
  runMorphScene();
  runFirstPictureScene();
  runSecondPictureScene();
  runTunnelScene();
  platform::VgaPicture native;
  machine.vga().render(native, machine.refresh());
  platform::RgbFrame end = platform::toRgb(native);
  // Added after the scenes, with its picture already filled in, so the listener has no part in it.
  shots.push_back({"title_at_end", 0, 0, end});

  std::filesystem::path out = std::filesystem::path(TIDEPOOL_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  for (const Shot& s : shots) {
    // Stops at the first shot that was never filled; those before it are already written.
    ASSERT_FALSE(s.picture.pixels.empty()) << s.name << " never showed enough";
    EXPECT_TRUE(platform::writePng((out / ("mode13h_" + std::string(s.name) + ".png")).string(), testing_support::picture43(s.picture)))
        << s.name;
  }
}

}  // namespace

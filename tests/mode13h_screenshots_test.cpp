// Pictures of the mode 13h scenes run one after another on scripted cues, written at 4:3 to
// build/screenshots/ for looking at: the cloud in each phase and shape, both pictures, the
// tunnel and the title at the end. Uses the built OBJECTS.DAT when there is one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/virtual_machine.h"
#include "scene_harness.h"
#include "scenes/morph/morph_palette.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/tunnel/tunnel_geometry.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "scripted_cues.h"
#include "test_machine.h"
#include "video/title_picture.h"

namespace {

std::vector<uint8_t> objectsFile() {
  std::ifstream in(std::string(TIDEPOOL_BUILD_DIR) + "/OBJECTS.DAT", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() == testing_support::kObjectsFileBytes ? bytes : testing_support::makeObjectsFile();
}

Palette paletteAt(const std::vector<uint8_t>& file, std::size_t at) {
  Palette p;
  std::copy_n(file.begin() + long(at), p.size(), p.begin());
  return p;
}

struct Shot {
  const char* name;
  double seconds;  // the first capture from then on that shows something
  Palette palette;
  int minLit;
  std::vector<uint8_t> screen;
};

class Photographer : public platform::FrameListener {
 public:
  Photographer(platform::Machine& m, std::vector<Shot>& shots) : machine_(m), shots_(shots) {}
  void onCapture(int64_t, const platform::RgbFrame&) override {
    double now = double(machine_.now()) / platform::kUnitsPerSecond;
    for (Shot& s : shots_) {
      if (!s.screen.empty() || now < s.seconds) continue;
      std::vector<uint8_t> screen = testing_support::screenBytes(machine_);
      if (testing_support::litPixels(screen) >= s.minLit) s.screen = std::move(screen);
    }
  }

 private:
  platform::Machine& machine_;
  std::vector<Shot>& shots_;
};

TEST(Mode13hScreenshots, EachSceneAndPhaseShowsItsPicture) {
  std::vector<uint8_t> file = objectsFile();
  testing_support::ScratchDirectory dir;
  dir.write("OBJECTS.DAT", file);
  Palette gradient{};
  std::copy(TunnelGradient.begin(), TunnelGradient.end(), gradient.begin() + 3);
  Palette title;
  std::copy_n(TitlePicture.begin(), title.size(), title.begin());
  Palette picture1 = paletteAt(file, testing_support::kPalette1At), picture2 = paletteAt(file, testing_support::kPalette2At);

  std::vector<Shot> shots = {
      {"cloud_p1_turning", 3.5, MorphPalette, 1000, {}},   {"cloud_mid_morph", 4.8, MorphPalette, 1000, {}},
      {"cloud_arched", 6.5, MorphPalette, 1000, {}},       {"cloud_wave", 11.0, MorphPalette, 1000, {}},
      {"cloud_shape1", 15.5, MorphPalette, 1000, {}},      {"cloud_shape2", 17.5, MorphPalette, 1000, {}},
      {"cloud_shape3", 19.5, MorphPalette, 1000, {}},      {"picture1", 21.5, picture1, 10000, {}},
      {"picture2", 24.5, picture2, 10000, {}},             {"tunnel_main", 29.0, gradient, 1000, {}},
  };
  platform::VirtualMachine machine({});
  platform::MachineScope scope(machine);
  testing_support::prepareShellForScenes();
  openDataFile();
  Photographer photographer(machine, shots);
  machine.addFrameListener(&photographer);
  testing_support::ScriptedCueSource cues({{0.5, 1},   {2.0, 2},   {4.0, 3},   {7.0, 4},   {10.0, 5},
                                           {12.0, 6},  {16.0, 7},  {18.0, 8},  {20.0, 9},  {22.0, 10},
                                           {23.0, 11}, {26.0, 13}, {30.0, 20}});
  runMorphScene();
  runFirstPictureScene();
  runSecondPictureScene();
  runTunnelScene();
  shots.push_back({"title_at_end", 0, title, 1000, testing_support::screenBytes(machine)});

  std::filesystem::path out = std::filesystem::path(TIDEPOOL_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(out);
  for (const Shot& s : shots) {
    ASSERT_FALSE(s.screen.empty()) << s.name << " never showed enough";
    EXPECT_TRUE(platform::writePng((out / ("mode13h_" + std::string(s.name) + ".png")).string(),
                                   testing_support::picture43(s.screen, s.palette)))
        << s.name;
  }
}

}  // namespace

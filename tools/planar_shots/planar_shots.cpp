// Pictures of the planar scenes at chosen moments, as the 4:3 screen shows them: each scene runs
// on the exact machine with its cues at fixed emulated times instead of the music.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/picture/png_writer.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "runtime/memory.h"
#include "scenes/cubes/vector_object_scene.h"
#include "scenes/discs/disc_scene.h"
#include "scenes/sinedots/sine_dot_scene.h"
#include "tests/support/scripted_cues.h"
#include "video/sine_table.h"

namespace {

constexpr int kOutWidth = 1280;
constexpr int kOutHeight = 960;

// Nearest neighbour to 1280x960: the 320-wide modes get whole columns, rows are stretched.
platform::RgbFrame toFourThree(const platform::RgbFrame& in) {
  platform::RgbFrame out;
  out.width = kOutWidth;
  out.height = kOutHeight;
  out.pixels.resize(std::size_t(kOutWidth) * kOutHeight);
  for (int y = 0; y < kOutHeight; ++y) {
    const int sy = y * in.height / kOutHeight;
    for (int x = 0; x < kOutWidth; ++x) {
      out.pixels[std::size_t(y) * kOutWidth + x] = in.pixels[std::size_t(sy) * in.width + x * in.width / kOutWidth];
    }
  }
  return out;
}

struct Shot {
  int64_t refresh;  // counted from the start of the run
  std::string name;
};

// Saves the picture shown in each chosen refresh.
class ShotTaker : public platform::FrameListener {
 public:
  ShotTaker(std::string dir, std::vector<Shot> shots) : dir_(std::move(dir)), shots_(std::move(shots)) {}
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override {
    for (const Shot& s : shots_) {
      if (s.refresh != refresh || picture.pixels.empty()) continue;
      const std::string path = dir_ + "/" + s.name + ".png";
      if (!platform::writePng(path, toFourThree(platform::toRgb(picture)))) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
  }

 private:
  std::string dir_;
  std::vector<Shot> shots_;
};

constexpr int64_t kRefreshesPerSecond = 70;

void run(const std::string& dir, std::vector<testing_support::ScriptedCue> cues, std::vector<Shot> shots,
         void (*scene)(), void (*after)() = nullptr) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  ShotTaker taker(dir, std::move(shots));
  machine.addFrameListener(&taker);
  startResidentMemory();
  sineBlock = allocBlock(kSineBlockParagraphs);
  testing_support::ScriptedCueSource source(std::move(cues));
  scene();
  if (after) after();
}

int64_t at(double seconds) { return int64_t(seconds * kRefreshesPerSecond); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: planar_shots OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Each sine-dot variant runs 8 s; a picture 4 s and 7.5 s into each.
  std::vector<Shot> dots;
  const double variantStart[4] = {0.0, 8.93, 17.86, 26.79};
  for (int v = 0; v < 4; ++v) {
    dots.push_back({at(variantStart[v] + 4), "sinedots_variant" + std::to_string(v + 1) + "_4s"});
    dots.push_back({at(variantStart[v] + 7.5), "sinedots_variant" + std::to_string(v + 1) + "_7s"});
  }
  dots.push_back({at(26.79 + 8 + 0.1), "sinedots_violet_fade"});
  run(dir, {{8, 14}, {16.93, 15}, {25.86, 16}, {34.79, 17}}, dots, runSineDotScene);

  // Cubes with cue 18 at 12 s, then the discs without a cue until their frame limit.
  std::vector<Shot> cubes = {{5, "cubes_close"},      {30, "cubes_receding"},
                             {90, "cubes_slide_in"},         {140, "cubes_slide_in_late"},
                             {220, "cubes_approach"},        {400, "cubes_nested"},
                             {700, "cubes_nested_later"},    {at(12) + 60, "cubes_exit"}};
  const int64_t discsStart = at(12) + 203;
  for (auto [frame, name] : std::vector<std::pair<int64_t, std::string>>{
           {2, "discs_frame2"}, {100, "discs_slide_in"}, {180, "discs_slide_in_late"}, {600, "discs_steady"},
           {2500, "discs_steady_later"}, {6020, "discs_brightening_20"}, {6045, "discs_brightening_45"}}) {
    cubes.push_back({discsStart + frame, name});
  }
  run(dir, {{12, 18}}, cubes, runVectorObjectScene, runDiscScene);
  return 0;
}

// The two picture scenes: what they read, when the pictures appear, their shared blocks, and
// the messages when the arena refuses a block of any mode 13h scene.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scripted_cues.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::fixturePixel;
using testing_support::screenBytes;

// Lays the picture out as mode 13h does, one byte per pixel in 200 rows of 320, so the result can
// be compared directly with screenBytes.
std::vector<uint8_t> fixturePicture(int picture) {
  std::vector<uint8_t> p(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) p[std::size_t(320 * y + x)] = fixturePixel(picture, x, y);
  }
  return p;
}

// The three clouds the morph scene would have taken from the file.
void skipClouds() {
  // One buffer serves all three reads, since only the file position matters: it moves on by 3 *
  // 21600 = 64800 bytes, to where the picture scenes begin reading.
  std::vector<uint8_t> cloud(21600);
  for (int i = 0; i < 3; ++i) readDataFile(cloud.data(), uint16_t(cloud.size()));
}

// Notes at each capture which cue is current and whether the whole screen equals picture 1. The
// test judges the samples after the scenes have run, so nothing is asserted from inside a
// callback.
class ScreenSampler : public platform::FrameListener {
 public:
  explicit ScreenSampler(platform::Machine& m) : machine_(m) {}
  void onCapture(int64_t, const platform::VgaPicture&) override {
    samples.push_back({currentCue(), screenBytes(machine_) == first});
  }
  struct Sample {
    uint8_t cue;
    bool showsFirst;
  };
  std::vector<Sample> samples;
  std::vector<uint8_t> first = fixturePicture(1);

 private:
  platform::Machine& machine_;
};

TEST(PictureScenes, FirstAppearsWithoutACueSecondBetweenCues11And13) {
  testing_support::SceneMachine scene;
  platform::Machine& machine = scene.machine;
  skipClouds();
  // The log starts after the set-up and spans both scenes, because the first one leaves its blocks
  // for the second to release.
  testing_support::BlockLog log(machine);
  ScreenSampler sampler(machine);
  machine.addFrameListener(&sampler);
  testing_support::ScriptedCueSource cues({{2.0, 10}, {3.0, 11}, {5.0, 13}});

  int64_t start = machine.refresh();
  runFirstPictureScene();
  EXPECT_EQ(machine.refresh() - start, 1 + 32) << "one retrace for the white, 32 fade steps";
  EXPECT_EQ(screenBytes(machine), fixturePicture(1));
  // The 33 refreshes take about half a second, well before cue 10 at 2.0 s, so the first scene
  // must have finished without waiting for a cue.
  EXPECT_EQ(currentCue(), 0);

  runSecondPictureScene();
  // Sizes are in paragraphs of 16 bytes: 48 make the 768 bytes of a palette and 4000 the 64000
  // bytes of a screen. The blocks are released in the reverse order of their allocation.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"+48", "+4000", "-1", "-0"}));
  bool sawSecond = false;
  for (const auto& s : sampler.samples) {
    if (s.cue == 10) {
      EXPECT_TRUE(s.showsFirst) << "reading picture 2 leaves picture 1 on screen";
    }
    // One such sample is enough, as captures early in cue 11 may still show picture 1. This proves
    // only that picture 1 has gone; the next test compares the bytes of picture 2.
    sawSecond |= s.cue == 11 && !s.showsFirst;
  }
  EXPECT_TRUE(sawSecond);
  EXPECT_EQ(testing_support::litPixels(screenBytes(machine)), 0) << "the closing fade clears the screen";
  // Cue 13 at 5.0 s starts the closing fade of 65 retraces at 70.086 Hz, so the scene ends near
  // 5.93 s. The tolerance is about two refreshes.
  EXPECT_NEAR(double(machine.now()) / platform::kUnitsPerSecond, 5.0 + 65 / 70.086, 0.03);
}

// The second picture's bytes land on screen, read after cue 10 in four pieces.
TEST(PictureScenes, SecondPictureIsCopiedWhole) {
  testing_support::SceneMachine scene;
  platform::Machine& machine = scene.machine;
  skipClouds();
  std::vector<uint8_t> shown;
  // A local struct cannot use the test's own variables, so it is handed pointers, which must be
  // set before it is added as a listener.
  struct Grab : platform::FrameListener {
    platform::Machine* m;
    std::vector<uint8_t>* out;
    void onCapture(int64_t, const platform::VgaPicture&) override {
      // Each capture during cue 11 overwrites the one before, so what remains is the last screen
      // before cue 13, long after the copy is done.
      if (currentCue() == 11) *out = screenBytes(*m);
    }
  } grab;
  grab.m = &machine;
  grab.out = &shown;
  machine.addFrameListener(&grab);
  testing_support::ScriptedCueSource cues({{1.0, 10}, {2.0, 11}, {4.0, 13}});
  runFirstPictureScene();
  runSecondPictureScene();
  EXPECT_EQ(shown, fixturePicture(2));
}

// With 100 KiB the program keeps its 80 KiB and sineBlock, and a scene's first large block is
// refused.
TEST(Mode13hScenes, RefusedBlocksEndWithTheirMessages) {
  struct Case {
    const char* scene;
    void (*run)();
  } cases[] = {{"morph", runMorphScene}, {"first picture", runFirstPictureScene}, {"tunnel", runTunnelScene}};
  for (const Case& c : cases) {
    testing_support::ScratchDirectory dir;
    dir.write("OBJECTS.DAT", testing_support::makeObjectsFile());
    platform::MachineConfig config;
    config.memoryKiB = 100;
    // The shell is prepared and the data file opened inside the run, so that they use the small
    // machine's memory and leave too little for the scene.
    auto result = testing_support::runOnExactMachine(config, [&] {
      testing_support::prepareShellForScenes();
      openDataFile();
      c.run();
    });
    EXPECT_EQ(result.exitCode, 1) << c.scene;
    EXPECT_EQ(result.printed, "Error allocating memory .. code: 8") << c.scene;
  }

  // A block released behind the second picture scene's back: its release is refused.
  testing_support::ScratchDirectory dir;
  dir.write("OBJECTS.DAT", testing_support::makeObjectsFile());
  auto result = testing_support::runOnExactMachine({}, [] {
    testing_support::prepareShellForScenes();
    openDataFile();
    skipClouds();
    // The script stops at cue 11, so the expected exit has to come without cue 13.
    testing_support::ScriptedCueSource cues({{1.0, 10}, {1.1, 11}});
    runFirstPictureScene();
    const auto& blocks = platform::currentMachine().dos().blocks();
    for (const auto& b : blocks) {
      // The block is found by its size, the 64000 bytes of a full screen.
      if (b.allocated && b.paragraphs == 4000) platform::currentMachine().dos().free(b.segment);
    }
    runSecondPictureScene();
  });
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.printed, "Error de-allocating memory for program.. code: 9");
}

}  // namespace

// The seven scenes in their order on scripted cues, without the music: each begins and ends
// in turn, and at the end every scene block has been given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "shell/entry.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scripted_cues.h"
#include "tests/support/test_machine.h"

namespace {

// The scenes run inside the lambda on the emulated machine, and what happened is read afterwards
// from the exit code, the two block counts and the trace.
TEST(SceneSequence, SevenScenesRunInOrderAndReleaseTheirBlocks) {
  testing_support::ScratchDirectory dir;
  dir.write("OBJECTS.DAT", testing_support::makeObjectsFile());
  std::size_t blocksAtStart = 0, blocksAtEnd = 0;
  auto result = testing_support::runOnExactMachine({}, [&] {
    testing_support::prepareShellForScenes();
    openDataFile();
    // Counted only after the shell is prepared and the data file is open, so blocks those steps
    // hold are in both counts and cannot pass for a scene's leak.
    blocksAtStart = platform::currentMachine().dos().blocks().size();
    // Each pair is a time in seconds and the cue that arrives then; the times only rise, and the
    // numbers skip from 11 to 13.
    testing_support::ScriptedCueSource cues({{0.5, 1},   {2.0, 2},   {4.0, 3},   {7.0, 4},   {10.0, 5},  {12.0, 6},
                                             {16.0, 7},  {18.0, 8},  {20.0, 9},  {22.0, 10}, {23.0, 11}, {26.0, 13},
                                             {29.0, 14}, {32.0, 15}, {35.0, 16}, {38.0, 17}, {41.0, 18}, {48.0, 19},
                                             {52.0, 20}});
    runSceneSequence();
    blocksAtEnd = platform::currentMachine().dos().blocks().size();
  });
  EXPECT_EQ(result.exitCode, 0);
  std::vector<std::string> scenes;
  // Keeps only scene events and cuts the six characters of "scene ", leaving for example
  // "runMorphScene begin".
  for (const std::string& line : result.trace) {
    std::string event = testing_support::parseTraceLine(line).event;
    if (event.rfind("scene ", 0) == 0) scenes.push_back(event.substr(6));
  }
  std::vector<std::string> expected;
  // Begin and end alternate in one flat list, so a missing end or two overlapping scenes fail as
  // surely as a wrong order.
  for (const char* name : {"runMorphScene", "runFirstPictureScene", "runSecondPictureScene", "runSineDotScene",
                           "runVectorObjectScene", "runDiscScene", "runTunnelScene"}) {
    expected.push_back(std::string(name) + " begin");
    expected.push_back(std::string(name) + " end");
  }
  EXPECT_EQ(scenes, expected);
  EXPECT_EQ(blocksAtEnd, blocksAtStart) << "the arena is as the shell left it";
}

}  // namespace

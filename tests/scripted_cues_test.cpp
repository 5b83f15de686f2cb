// The scripted cue source that lets a scene run without the music.
#include <gtest/gtest.h>

#include "runtime/cues.h"
#include "tests/support/scripted_cues.h"

namespace {

TEST(ScriptedCues, CuesArriveAtTheirTimesAndWaitForCueSeesThem) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  testing_support::ScriptedCueSource cues({{0.5, 1}, {1.25, 2}});
  waitForCue(1);
  EXPECT_NEAR(double(machine.now()) / platform::kUnitsPerSecond, 0.5, 0.002);
  waitForCue(2);
  EXPECT_NEAR(double(machine.now()) / platform::kUnitsPerSecond, 1.25, 0.002);
  EXPECT_NEAR(double(cues.interrupts()), 1250, 2);
}

}  // namespace

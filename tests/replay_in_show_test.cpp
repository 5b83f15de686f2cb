// The replay inside the program: started after the module has loaded, stopped by the fatal
// exit when the data file is missing, with the system clock given back.
#include <gtest/gtest.h>

#include "platform/pc/pc.h"
#include "player/replay_clock.h"
#include "shell/entry.h"
#include "tests/support/mod_writer.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::ModFile;
using testing_support::parseTraceLine;
using testing_support::runOnExactMachine;
using testing_support::ScratchDirectory;

// Runs the whole program where the module exists but OBJECTS.DAT does not, and checks the order of
// the traced events and the timer state left behind. The fatal exit travels as a ProcessExit
// exception, so the program's wrapper catches it, reads the vector and divisor from the machine,
// and throws it on for the runner to turn into the exit code. The machine pointer comes from the
// setup callback, which has to run before the program does.
TEST(ReplayInShow, MissingDataFileStopsTheStartedReplay) {
  ScratchDirectory dir;
  ModFile mod;
  mod.samples[0] = testing_support::sample(100);
  mod.set(0, 0, 0, {1, 428, 0, 0});
  dir.write("TIDEPOOL.MOD", mod.bytes());
  platform::MachineConfig config;
  config.keys = "1";
  pc::InterruptHandler timerAfter = nullptr;
  uint32_t divisorAfter = 0;
  platform::Machine* vm = nullptr;
  auto result = runOnExactMachine(
      config,
      [&] {
        try {
          runProgram();
        } catch (const platform::ProcessExit&) {
          timerAfter = vm->vector(8);
          divisorAfter = vm->pit().divisor();
          throw;
        }
      },
      [&](platform::Machine& m) { vm = &m; });
  EXPECT_EQ(result.exitCode, 1);
  std::vector<std::string> events;
  for (const auto& line : result.trace) events.push_back(parseTraceLine(line).event);
  auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
  // A search that finds nothing gives events.size(), so this shows that the replay did start.
  ASSERT_LT(at("replay start"), long(events.size()));
  EXPECT_LT(at("replay start"), at("replay stop"));
  // The message is the second event after the stop, so the replay is silent before the text
  // appears. Code 2 is DOS's file not found.
  EXPECT_EQ(events[std::size_t(at("replay stop")) + 2], "print \"\\r\\nBad or missing OBJECTS.DAT ! DosErrorCode: 2\"");
  EXPECT_EQ(divisorAfter, 65536u) << "the system's timer rate is back";
  // Still null if the exit was not caught above, and null would pass the next check.
  EXPECT_NE(timerAfter, nullptr);
  EXPECT_NE(timerAfter, &timerInterrupt) << "the previous timer handler is installed again";
}

}  // namespace

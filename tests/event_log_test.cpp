// The event log's words for each typed event the machine reports, and the line around them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/event_log.h"
#include "app/progress.h"
#include "tests/support/test_machine.h"

namespace {

using Kind = platform::ShowEvent::Kind;

// Runs a table of events through `describe` and compares whole strings, then drives a real machine
// with the log attached and compares the finished file. An empty string is how `describe` says an
// event gets no line, as the Waiting case shows. Printed text is quoted and escaped to stay on one
// line: quotes, backslashes, CR, LF and tab get short escapes, other unprintable bytes \x and two
// hex digits, so 0xFF becomes \xFF.
TEST(EventLog, GivesEachEventItsWordsAndLeavesWaitsOut) {
  struct Case {
    platform::ShowEvent event;
    const char* words;
  } cases[] = {
      {{Kind::Mode, 0, "13h"}, "mode 13h"},
      {{Kind::Cue, 14, {}}, "cue 14"},
      {{Kind::SceneBegin, 0, "runTunnelScene"}, "scene runTunnelScene begin"},
      {{Kind::SceneEnd, 0, "runTunnelScene"}, "scene runTunnelScene end"},
      {{Kind::Print, 0, "a \"b\"\\\r\n\t\x01\xFF"}, "print \"a \\\"b\\\"\\\\\\r\\n\\t\\x01\\xFF\""},
      {{Kind::ReplayStart, 0, {}}, "replay start"},
      {{Kind::ReplayStop, 0, {}}, "replay stop"},
      {{Kind::Key, '2', {}}, "key 2"},
      {{Kind::Exit, 1, {}}, "exit 1"},
      {{Kind::Waiting, 0, "cue 5"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(app::describe(c.event), c.words) << c.words;
}

// Each event at the refresh and time it came, with milliseconds to three places; a wait is
// not logged.
TEST(EventLog, WritesTheMachinesEventsAtTheirRefreshAndTime) {
  testing_support::ScratchDirectory dir;
  {
    platform::Machine machine({});
    app::EventLog log;
    ASSERT_TRUE(log.open("log.txt"));
    log.follow(machine);
    // The wait leaves no line. The cue comes before any time has passed; the mode switch then
    // holds until the next refresh, 800 × 449 / 25 175 000 s = 14.268 ms later, and the exit
    // follows at that same instant.
    machine.run([] {
      pc::noteWaitingFor("cue 1");
      pc::reportCue(3);
      pc::biosSetVideoMode(0x13);
    });
    EXPECT_TRUE(log.close());
  }
  std::ifstream in("log.txt");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "R=0 T=0.000 cue 3\nR=1 T=14.268 mode 13h\nR=1 T=14.268 exit 0\n");
}

// Seconds are rounded before they are split, so 59.6 carries into 1:00. Minutes never roll into
// hours: 3725 = 62 × 60 + 5.
TEST(Progress, ClockAndProgramName) {
  struct Case {
    double seconds;
    const char* clock;
  } cases[] = {{0, "0:00"}, {59.4, "0:59"}, {59.6, "1:00"}, {70, "1:10"}, {3725, "62:05"}, {-1, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(app::minutesAndSeconds(c.seconds), c.clock) << c.seconds;
  // The name outlives this test, so it is kept here and put back at the end.
  std::string before = app::programName();
  app::setProgramName("/usr/games/tidepool-modrender");
  EXPECT_EQ(app::programName(), "tidepool-modrender");
  app::setProgramName("modrender");
  EXPECT_EQ(app::programName(), "modrender");
  app::setProgramName(before.c_str());
}

}  // namespace

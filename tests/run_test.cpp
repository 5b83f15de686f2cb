// The run builder's life cycle: built, run unpaced up to a refresh, handed to a pacer there,
// powered off, and what each way of ending gives.
#include <gtest/gtest.h>

#include "app/run.h"
#include "platform/pc/pacer.h"
#include "platform/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

// Remembers the first instant it is asked to pace, and switches the run off at a refresh.
class RecordingPacer : public platform::Pacer {
 public:
  RecordingPacer(app::Run& run, int64_t offAt) : run_(run), offAt_(offAt) {}
  void pace(platform::Machine& machine, platform::EmuTime t, bool) override {
    if (first < 0) first = t;
    if (machine.refresh() >= offAt_) run_.powerOff();
  }
  bool hostKeyboard() const override { return false; }
  platform::EmuTime first = -1;

 private:
  app::Run& run_;
  int64_t offAt_;
};

void refreshForever() {
  for (;;) pc::hlt();
}

TEST(Run, RunsUnpacedToARefreshThenPacedUntilPoweredOff) {
  testing_support::ScratchDirectory dir;
  app::RunSettings settings;
  settings.tracePath = "log.txt";
  app::Run run(settings);
  RecordingPacer pacer(run, 150);
  int64_t handedOverAt = -1;
  run.whenReached(app::startAtRefresh(100), [&] {
    handedOverAt = run.machine().refresh();
    run.machine().setPacer(&pacer);
  });
  ASSERT_TRUE(run.ready());
  EXPECT_EQ(run.run(&refreshForever), 0) << "a power-off is no failure";
  EXPECT_EQ(handedOverAt, 100);
  EXPECT_GT(pacer.first, 99 * platform::kRefreshPeriod) << "nothing paced before the hand-over";
  EXPECT_EQ(run.machine().refresh(), 150);
  EXPECT_EQ(run.finish(0), 0);
  EXPECT_EQ(testing_support::readTraceEvents("log.txt").size(), 0u) << "a power-off logs no exit";
}

// The ways a run ends other than by the program's exit, each with its code in the log.
TEST(Run, EndsWithTheCodeOfWhatStoppedIt) {
  struct Case {
    const char* what;
    std::function<void(app::Run&)> prepare;
    std::string keys;
    int code;
  } cases[] = {
      {"keys ran out", [](app::Run&) {}, "", app::kExitKeysRanOut},
      {"a stop asked for", [](app::Run& r) { r.whenReached(app::startAtRefresh(5), [&r] { r.stop(1); }); }, "x", 1},
      {"the time limit", [](app::Run&) {}, "x", app::kExitTimeLimit},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDirectory dir;
    app::RunSettings settings;
    settings.tracePath = "log.txt";
    settings.machine.keys = c.keys;
    settings.quietWhenKeysRunOut = true;
    if (c.code == app::kExitTimeLimit) settings.timeLimit = platform::kUnitsPerSecond;
    app::Run run(settings);
    c.prepare(run);
    testing::internal::CaptureStderr();
    int code = run.run([] {
      for (;;) {
        pc::biosReadKey();
        pc::hlt();
        for (int i = 0; i < 1000; ++i) pc::hlt();
      }
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.what;
    run.finish(code);
    auto lines = testing_support::readTraceEvents("log.txt");
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(testing_support::parseTraceLine(lines.back()).event, "exit " + std::to_string(c.code)) << c.what;
  }
}

}  // namespace

// Timer hook dispatch and the cue value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "runtime/cues.h"
#include "tests/support/test_machine.h"

namespace {

// The bodies append their letters here, so one string shows both which slots ran and in what
// order.
std::string gCalls;
TimerHook* gSelfSwitching = nullptr;

void bodyA() { gCalls += 'a'; }
void bodyB() { gCalls += 'b'; }
void bodyC() {
  gCalls += 'c';
  // The switch happens while serveHookTable is still serving this very slot.
  if (gSelfSwitching) toggleHook(*gSelfSwitching);
}

struct Slots {
  TimerHook a{{0}, {0}, 12, &bodyA};
  TimerHook b{{0}, {0}, 10, &bodyB};
  TimerHook c{{0}, {0}, 24, &bodyC};
  TimerHookTable table{&a, &b, &c};

  // The globals outlive a test, so each set of slots starts them afresh; gSelfSwitching must
  // therefore be set after the Slots object is built.
  Slots() {
    gCalls.clear();
    gSelfSwitching = nullptr;
  }
  // The interrupts (1-based) at which the slot's body ran, over `count` interrupts.
  std::vector<int> run(int count, char which) {
    std::vector<int> at;
    for (int i = 1; i <= count; ++i) {
      gCalls.clear();
      serveHookTable(table);
      if (gCalls.find(which) != std::string::npos) at.push_back(i);
    }
    return at;
  }
};

TEST(TimerHooks, FirstCallAtTheNextInterruptThenEveryPeriod) {
  Slots s;
  toggleHook(s.a);
  EXPECT_EQ(s.run(40, 'a'), (std::vector<int>{1, 13, 25, 37}));
  // The last call was at 37, so interrupts 38 to 40 have taken three off the reloaded 12.
  EXPECT_EQ(s.a.countdown, 12 - 3);
}

TEST(TimerHooks, DueSlotsRunInTableOrder) {
  Slots s;
  // Switched on in the reverse of table order, so that the order of enabling cannot pass for the
  // order of service.
  toggleHook(s.c);
  toggleHook(s.b);
  toggleHook(s.a);
  serveHookTable(s.table);
  EXPECT_EQ(gCalls, "abc");
}

TEST(TimerHooks, OnlyEnableByteOneRuns) {
  struct Case {
    uint8_t enable;
    bool runs;
  } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {255, false}};
  for (const Case& c : cases) {
    Slots s;
    s.a.enable = c.enable;
    // A countdown of 1 is due at the very next interrupt, which leaves the enable byte alone to
    // decide.
    s.a.countdown = 1;
    EXPECT_EQ(!s.run(1, 'a').empty(), c.runs) << int(c.enable);
    EXPECT_EQ(s.a.countdown, c.runs ? 12 : 1) << "a skipped slot keeps its countdown";
  }
}

TEST(TimerHooks, ReenablingResumesTheCountdown) {
  Slots s;
  toggleHook(s.a);
  s.run(5, 'a');  // called at 1, then 4 of 12 counted down
  toggleHook(s.a);
  s.run(100, 'a');
  // The 100 interrupts while off took nothing from the 8 left, so the next call is the eighth
  // after switching on again.
  EXPECT_EQ(s.a.countdown, 8);
  toggleHook(s.a);
  EXPECT_EQ(s.run(10, 'a'), (std::vector<int>{8}));
}

TEST(TimerHooks, TogglingTwiceBetweenInterruptsChangesNothing) {
  Slots s;
  toggleHook(s.a);
  s.run(3, 'a');
  toggleHook(s.a);
  toggleHook(s.a);
  EXPECT_EQ(s.a.enable, 1);
  // Called at 1 and counted down twice, the slot has 10 left, and the double toggle must not
  // reload it.
  EXPECT_EQ(s.run(10, 'a'), (std::vector<int>{10}));
}

TEST(TimerHooks, ABodySwitchingItselfOffStillGetsAFullPeriod) {
  Slots s;
  gSelfSwitching = &s.c;
  toggleHook(s.c);
  EXPECT_EQ(s.run(30, 'c'), (std::vector<int>{1}));
  // The reload to 24 stands although the body has cleared its own enable byte, so the next call
  // comes 24 interrupts after re-enabling, not at once.
  EXPECT_EQ(s.c.countdown, 24);
  toggleHook(s.c);
  EXPECT_EQ(s.run(30, 'c'), (std::vector<int>{24}));
}

TEST(CueValue, LogsEachChangeOnceAndNoRepeat) {
  uint8_t seen[4] = {};
  testing_support::RunResult run = testing_support::runOnExactMachine({}, [&] {
    // A known start makes the first 7 a change; the second 7 and the second 0 repeat the value and
    // must leave no trace line.
    cueValue = 0;
    const uint8_t written[4] = {7, 7, 0, 0};
    for (int k = 0; k < 4; ++k) {
      setCueValue(written[k]);
      seen[k] = currentCue();
    }
  });
  EXPECT_EQ(std::vector<uint8_t>(seen, seen + 4), (std::vector<uint8_t>{7, 7, 0, 0}));
  std::vector<std::string> cues;
  for (const std::string& line : run.trace) {
    std::string event = testing_support::parseTraceLine(line).event;
    if (event.rfind("cue ", 0) == 0) cues.push_back(event);
  }
  EXPECT_EQ(cues, (std::vector<std::string>{"cue 7", "cue 0"}));
}

}  // namespace

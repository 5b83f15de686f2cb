// Timer hook dispatch and the cue value.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/machine.h"
#include "shell/cues.h"

namespace {

std::string gCalls;
TimerHook* gSelfSwitching = nullptr;

void bodyA() { gCalls += 'a'; }
void bodyB() { gCalls += 'b'; }
void bodyC() {
  gCalls += 'c';
  if (gSelfSwitching) toggleHook(*gSelfSwitching);
}

struct Slots {
  TimerHook a{{0}, {0}, 12, &bodyA};
  TimerHook b{{0}, {0}, 10, &bodyB};
  TimerHook c{{0}, {0}, 24, &bodyC};
  TimerHookTable table{&a, &b, &c};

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
  EXPECT_EQ(s.a.countdown.load(), 12 - 3);
}

TEST(TimerHooks, DueSlotsRunInTableOrder) {
  Slots s;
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
    s.a.countdown = 1;
    EXPECT_EQ(!s.run(1, 'a').empty(), c.runs) << int(c.enable);
    EXPECT_EQ(s.a.countdown.load(), c.runs ? 12 : 1) << "a skipped slot keeps its countdown";
  }
}

TEST(TimerHooks, ReenablingResumesTheCountdown) {
  Slots s;
  toggleHook(s.a);
  s.run(5, 'a');  // called at 1, then 4 of 12 counted down
  toggleHook(s.a);
  s.run(100, 'a');
  EXPECT_EQ(s.a.countdown.load(), 8);
  toggleHook(s.a);
  EXPECT_EQ(s.run(10, 'a'), (std::vector<int>{8}));
}

TEST(TimerHooks, TogglingTwiceBetweenInterruptsChangesNothing) {
  Slots s;
  toggleHook(s.a);
  s.run(3, 'a');
  toggleHook(s.a);
  toggleHook(s.a);
  EXPECT_EQ(s.a.enable.load(), 1);
  EXPECT_EQ(s.run(10, 'a'), (std::vector<int>{10}));
}

TEST(TimerHooks, ABodySwitchingItselfOffStillGetsAFullPeriod) {
  Slots s;
  gSelfSwitching = &s.c;
  toggleHook(s.c);
  EXPECT_EQ(s.run(30, 'c'), (std::vector<int>{1}));
  EXPECT_EQ(s.c.countdown.load(), 24);
  toggleHook(s.c);
  EXPECT_EQ(s.run(30, 'c'), (std::vector<int>{24}));
}

TEST(CueValue, KeepsTheLastValueWritten) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  cueValue = 0;
  setCueValue(7);
  setCueValue(7);
  EXPECT_EQ(currentCue(), 7);
  setCueValue(0);
  EXPECT_EQ(currentCue(), 0);
}

}  // namespace

// The replay clock: start and stop, tempo to tick rate, the order of work in each interrupt,
// the hooks before the end of interrupt and the pass-on to the system clock.
#include <gtest/gtest.h>

#include "platform/pc/pit.h"
#include "player/voice_output.h"
#include "runtime/cues.h"
#include "tests/support/player_fixture.h"

namespace {

using testing_support::ModFile;
using testing_support::PlayerTest;

// Drives the replay's timer interrupt a counted number of times and judges each one by the card's
// logged writes, the song's tick count and the BIOS tick count. An interrupt adds tickIncrement to
// a 32-bit accumulator, whose overflow is a song tick; tickPhase then counts on from that tick,
// with the ramp-down at 4 and the voice update at 5. A separate countdown passes interrupts on to
// the system clock. The clock, channels and song are globals, so the fixture loads a one-note
// module and rewinds the song before startReplay.
class ReplayClockTest : public PlayerTest {
 protected:
  void SetUp() override {
    ModFile mod;
    mod.samples[0].words = 100;
    // Period 428 reaches the card as 276 (0x0114), the write by which the timeline test knows a
    // voice update.
    mod.set(0, 0, 0, {1, 428, 0, 0});
    ASSERT_TRUE(load(mod));
    resetSongPosition();
  }
};

TEST(TickIncrement, TempoToTicksPerSecond) {
  struct Case {
    uint8_t tempo;
    uint32_t increment;
  } cases[] = {{125, 0x0CCCCCCC}, {126, 0x0CCCCCCC}, {32, 0x03126E97}, {255, 0x1A1CAC08}, {127, 0x0CCCCCCC},
               {128, 0x0D0E5604}};
  for (const Case& c : cases) {
    // Cleared for each case because neighbours share a result: after 125, a setTempo that did
    // nothing for 126 would otherwise still pass.
    replayClock = {};
    setTempo(c.tempo);
    EXPECT_EQ(replayClock.tickIncrement, c.increment) << int(c.tempo);
    // The division drops the fraction, so 125, 126 and 127 all give 50 ticks a second and 128
    // gives 51. The increment is that share of 2^32 for 1000 interrupts a second.
    uint32_t q = 2u * c.tempo / 5;
    EXPECT_EQ(replayClock.tickIncrement, uint32_t((uint64_t(q) << 32) / 1000)) << int(c.tempo);
    EXPECT_EQ(replayClock.tempo, c.tempo);
  }
}

TEST_F(ReplayClockTest, StartInstallsTheHandlerAndTheRate) {
  channels[0].period = 999;
  channels[0].volume = 40;
  channels[0].frequency = 300;
  card.clear();
  startReplay();
  EXPECT_EQ(pc::getInterruptVector(8), &timerInterrupt);
  // 0x04A9 is 1193, and the timer's 1193182 Hz input divided by it gives about 1000 interrupts a
  // second.
  EXPECT_EQ(machine_.pit().divisor(), 0x04A9u);
  EXPECT_EQ(replayClock.tickIncrement, 0x0CCCCCCCu);
  EXPECT_EQ(replayClock.tickAccumulator, 0u);
  // Starting at 20, already past phases 4 and 5, keeps a ramp-down or update from coming before
  // the first tick.
  EXPECT_EQ(replayClock.tickPhase, 20);
  EXPECT_EQ(replayClock.chainCountdown, 55);
  EXPECT_EQ(replayClock.tempo, 125);
  EXPECT_EQ(channels[0].volume, 0);
  EXPECT_EQ(channels[0].frequency, 0);
  EXPECT_EQ(channels[0].period, 999) << "nothing else of the channel is touched";
  EXPECT_EQ(card.operations(), std::vector<std::string>{"mix 1"});
  EXPECT_TRUE(replayRunning());
}

TEST_F(ReplayClockTest, StopRestoresTheSystemClockAndSilencesTwentyVoices) {
  // Read before the start, which puts timerInterrupt in this vector.
  pc::InterruptHandler system = pc::getInterruptVector(8);
  startReplay();
  // Thirty interrupts take the clock past its first tick, on the 21st, so the stop meets a replay
  // in motion.
  runInterrupts(30);
  card.clear();
  stopReplay();
  EXPECT_EQ(pc::getInterruptVector(8), system);
  EXPECT_EQ(machine_.pit().divisor(), 65536u);
  std::vector<std::string> expected = {"mix 3"};
  // The whole log is compared, so the order counts as well: the mix write first, then voices 19
  // down to 0.
  for (int v = 19; v >= 0; --v) {
    expected.push_back("voice " + std::to_string(v));
    expected.push_back("w8 00=03");
    expected.push_back("w8 0D=03");
  }
  EXPECT_EQ(card.operations(), expected);
  EXPECT_FALSE(replayRunning());
  uint32_t ticks = song.ticksPlayed;
  runInterrupts(2000);
  EXPECT_EQ(song.ticksPlayed, ticks) << "no replay after the stop";
}

// Which interrupt (counted from 1 after startReplay) carried ticks, voice phases and pass-ons.
struct Timeline {
  std::vector<int> ticks, rampDowns, updates, passOns;
};

TEST_F(ReplayClockTest, TicksPhasesAndPassOnsFallOnTheirInterrupts) {
  startReplay();
  Timeline t;
  uint32_t bios = machine_.biosTicks();
  for (int i = 1; i <= 330; ++i) {
    // Emptied before every interrupt, so that what the log holds afterwards belongs to interrupt i
    // alone.
    card.clear();
    uint32_t ticks = song.ticksPlayed;
    runInterrupts(1);
    if (song.ticksPlayed != ticks) t.ticks.push_back(i);
    auto ops = card.operations();
    bool update = std::find(ops.begin(), ops.end(), "w16 01=0114") != ops.end();  // 428 -> 276
    bool ramp = !ops.empty() && !update && ops[0] == "voice 0";
    if (ramp) t.rampDowns.push_back(i);
    if (update) t.updates.push_back(i);
    if (machine_.biosTicks() != bios) t.passOns.push_back(i);
    bios = machine_.biosTicks();
  }
  std::vector<int> ticks, ramps, updates;
  // Twenty increments of 0x0CCCCCCC make 2^32 − 16, so the first overflow needs a 21st. Nearly a
  // whole increment is then left in the accumulator, which is why the later ticks need only 20.
  for (int i = 21; i <= 330; i += 20) {
    ticks.push_back(i);
    ramps.push_back(i + 4);
    updates.push_back(i + 5);
  }
  while (ramps.back() > 330) ramps.pop_back();
  while (updates.back() > 330) updates.pop_back();
  EXPECT_EQ(t.ticks, ticks) << "first tick on the 21st interrupt, then every 20th";
  EXPECT_EQ(t.rampDowns, ramps);
  EXPECT_EQ(t.updates, updates);
  // 165 is also a ramp-down interrupt: the pass-on comes on phase interrupts as well.
  EXPECT_EQ(t.passOns, (std::vector<int>{55, 110, 165, 220, 275, 330}));
}

TEST_F(ReplayClockTest, PassOnOnExactlyOneInterruptIn55AtAnyTempo) {
  startReplay();
  setTempo(255);
  uint32_t bios = machine_.biosTicks();
  int passOnsOnTicks = 0;
  for (int i = 1; i <= 55 * 40; ++i) {
    uint32_t ticks = song.ticksPlayed;
    runInterrupts(1);
    bool passed = machine_.biosTicks() != bios;
    // The countdown counts interrupts, not ticks, so tempo 255 leaves it alone. 55 × 1193 is 65615
    // timer counts, close to the 65536 of the system's own rate.
    EXPECT_EQ(passed, i % 55 == 0) << "interrupt " << i;
    passOnsOnTicks += passed && song.ticksPlayed != ticks;
    bios = machine_.biosTicks();
  }
  EXPECT_GT(passOnsOnTicks, 0) << "some pass-ons fall on tick interrupts";
}

TEST_F(ReplayClockTest, TempoChangeKeepsTheAccumulatedFraction) {
  startReplay();
  runInterrupts(10);
  uint32_t halfway = replayClock.tickAccumulator;
  EXPECT_EQ(halfway, 10u * 0x0CCCCCCC);
  setTempo(255);
  EXPECT_EQ(replayClock.tickAccumulator, halfway);
  // 2^32 − 10 × 0x0CCCCCCC left at 0x1A1CAC08 an interrupt: 5 more interrupts.
  runInterrupts(4);
  EXPECT_EQ(song.ticksPlayed, 0u);
  runInterrupts(1);
  EXPECT_EQ(song.ticksPlayed, 1u);
}

TEST_F(ReplayClockTest, AtTheFastestTempoBothPhasesComeBeforeTheNextTick) {
  startReplay();
  setTempo(255);
  int phase = -1, ramps = 0, updates = 0, ticks = 0;
  for (int i = 0; i < 2000; ++i) {
    card.clear();
    uint32_t before = song.ticksPlayed;
    runInterrupts(1);
    if (song.ticksPlayed != before) {
      // The first tick has no earlier one whose phases could be counted. From the second on, each
      // tick so far must have had both, which fits because ticks here are 9 or 10 interrupts
      // apart.
      if (ticks > 0) {
        EXPECT_EQ(ramps, ticks);
        EXPECT_EQ(updates, ticks);
      }
      ++ticks;
      phase = 0;
    } else if (phase >= 0) {
      ++phase;
      if (phase == 4) ++ramps;
      if (phase == 5) ++updates;
    }
    EXPECT_EQ(replayClock.tickPhase, phase < 0 ? 20 + i + 1 : phase);
  }
  // Tempo 255 gives 2 × 255 / 5 = 102 ticks a second, so 2000 interrupts carry about 204.
  EXPECT_NEAR(ticks, 2000 * 102 / 1000, 1);
}

// Port 0x20 watched: the hook slots have been served when the end of interrupt arrives.
class EoiSpy : public platform::PortDevice {
 public:
  EoiSpy(platform::Pic& pic, const TimerHook& watched) : pic_(pic), watched_(watched) {}
  uint8_t in8(uint16_t port) override { return pic_.in8(port); }
  void out8(uint16_t port, uint8_t value) override {
    if (port == platform::Pic::kCommand) countdownsAtEoi.push_back(watched_.countdown);
    pic_.out8(port, value);
  }
  std::vector<int16_t> countdownsAtEoi;

 private:
  platform::Pic& pic_;
  const TimerHook& watched_;
};

void noBody() {}

TEST_F(ReplayClockTest, HooksAreServedBeforeTheEndOfInterrupt) {
  // Only a first field of exactly 1 makes a hook count, and the empty slot before it is passed
  // over.
  TimerHook counting{1, 8, 10, &noBody};
  TimerHook notExactlyOne{2, 1, 24, &noBody};  // never served
  installTimerHooks({nullptr, &counting, &notExactlyOne});
  EoiSpy spy(machine_.pic(), counting);
  machine_.bus().map(platform::Pic::kCommand, platform::Pic::kCommand, &spy);
  startReplay();
  runInterrupts(3);
  // The hooks and the spy are locals, so the slots and the port are given back before the test
  // returns.
  installTimerHooks({});
  machine_.bus().map(platform::Pic::kCommand, platform::Pic::kCommand, &machine_.pic());
  ASSERT_GE(spy.countdownsAtEoi.size(), 3u);
  // 8 less one: a hook served after the end of interrupt would still show 8 here.
  EXPECT_EQ(spy.countdownsAtEoi[0], 7);
  EXPECT_EQ(spy.countdownsAtEoi[1], 6);
  EXPECT_EQ(spy.countdownsAtEoi[2], 5);
  EXPECT_EQ(notExactlyOne.countdown, 1);
}

}  // namespace

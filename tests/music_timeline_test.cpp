// The cue timeline as the replay clock counts it, and the rules the show needs of it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/music/timeline.h"

namespace {

using music::Cell;
using music::CueEvent;
using music::Module;
using music::SongWalk;

Module blank(int patterns) {
  Module m;
  m.channels = 4;
  music::Sample s;
  s.name = "s";
  s.data = {0, 0};
  m.samples = {s};
  for (int i = 0; i < patterns; ++i) m.patterns.push_back(m.emptyPattern());
  for (int i = 0; i < patterns; ++i) m.orders.push_back(static_cast<uint8_t>(i));
  return m;
}

double cueTime(const SongWalk& w, int cue) {
  for (const CueEvent& e : w.cues)
    if (e.value == cue) return e.time;
  return -1;
}

TEST(SongWalk, CueBecomesVisibleOnTheRowsFirstEffectTick) {
  // Default speed 6 at 50 ticks/s: the first tick comes on interrupt 21, ticks every 20
  // interrupts after it, so row 1's first effect tick (tick 8) is interrupt 161.
  Module m = blank(1);
  m.cell(0, 1, 2) = Cell{0, 0, 0x8, 3};
  const SongWalk w = music::walkSong(m);
  ASSERT_EQ(w.cues.size(), 1u);
  EXPECT_NEAR(w.cues[0].time, 161 / music::InterruptRate, 1e-9);
  EXPECT_EQ(w.cues[0].row, 1);
  // 64 rows of 6 ticks, then the row tick that would loop: tick 385.
  EXPECT_NEAR(w.endTime, (21 + 384 * 20) / music::InterruptRate, 0.0015);
}

TEST(SongWalk, FollowsSpeedTempoBreaksAndJumps) {
  struct Case {
    const char* what;
    Cell effect;  // on row 0 of pattern 0, channel 0
    int cueRow;
    double expected;
  };
  const Case cases[] = {
      // Speed 2: row 3 starts on tick 7, its effect tick is tick 8.
      {"speed 2", Cell{0, 0, 0xF, 2}, 3, 161 / music::InterruptRate},
      // Tempo 80 gives 32 ticks/s from the first tick on: row 1's effect tick is 7 ticks later.
      {"tempo 80", Cell{0, 0, 0xF, 80}, 1, 0.021 + 7 / 32.0},
      // A tempo below 32 is a speed: row 1 starts on tick 32.
      {"speed 31", Cell{0, 0, 0xF, 31}, 1, (21 + 32 * 20) / music::InterruptRate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module m = blank(1);
    m.cell(0, 0, 0) = c.effect;
    m.cell(0, c.cueRow, 1) = Cell{0, 0, 0x8, 1};
    EXPECT_NEAR(cueTime(music::walkSong(m), 1), c.expected, 0.002);
  }

  // D12 on row 0 breaks to row 12 of the next pattern; B00 on its row 20 jumps back to the
  // start, which has been played: the song ends there.
  Module m = blank(2);
  m.cell(0, 0, 3) = Cell{0, 0, 0xD, 0x12};
  m.cell(1, 20, 0) = Cell{0, 0, 0xB, 0};
  const SongWalk w = music::walkSong(m);
  ASSERT_EQ(w.rows.size(), 10u);
  EXPECT_EQ(w.rows[1].pattern, 1);
  EXPECT_EQ(w.rows[1].row, 12);
  EXPECT_EQ(w.rows.back().row, 20);
}

TEST(SongWalk, ReportsACueOnARowOfSpeedOne) {
  Module m = blank(1);
  m.cell(0, 0, 0) = Cell{0, 0, 0xF, 1};
  m.cell(0, 5, 1) = Cell{0, 0, 0x8, 1};
  const SongWalk w = music::walkSong(m);
  EXPECT_TRUE(w.cues.empty());
  ASSERT_EQ(w.problems.size(), 1u);
  EXPECT_NE(w.problems[0].find("speed 1"), std::string::npos);
}

// A timeline that meets every gap with a little room; cases below spoil one thing each.
SongWalk goodWalk() {
  SongWalk w;
  double t = 0;
  for (const music::CueRule& r : music::showCueRules()) {
    t += r.minimumGap + 0.1;
    w.cues.push_back({r.cue, t, 0, 0, 6});
  }
  w.endTime = t + 3;
  return w;
}

TEST(CueTimeline, ChecksOrderGapsAndTheFinalRing) {
  EXPECT_TRUE(music::checkTimeline(goodWalk()).empty());

  struct Case {
    const char* what;
    void (*spoil)(SongWalk&);
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"cue 1 too early", [](SongWalk& w) { w.cues[0].time = 1.9; }, "less than 2.000"},
      {"the zoom cut short", [](SongWalk& w) { w.cues[2].time = w.cues[1].time + 8.4; }, "cue 3"},
      {"cues swapped", [](SongWalk& w) { std::swap(w.cues[3].value, w.cues[4].value); }, "expected cue 4"},
      {"a cue missing", [](SongWalk& w) { w.cues.erase(w.cues.begin() + 9); }, "expected cue 10"},
      {"the discs run too long",
       [](SongWalk& w) {
         for (size_t i = 17; i < w.cues.size(); ++i) w.cues[i].time += 90;
         w.endTime += 90;
       },
       "more than 85"},
      {"the song loops before the tunnel closes", [](SongWalk& w) { w.endTime = w.cues.back().time + 1.5; }, "loops"},
      {"an earlier cue again at the end", [](SongWalk& w) { w.cues.push_back({5, w.endTime - 0.5, 0, 0, 6}); }, "after cue 20"},
      {"the last cue never comes", [](SongWalk& w) { w.cues.pop_back(); }, "cue 20 never comes"},
  };
  for (const Case& c : cases) {
    SongWalk w = goodWalk();
    c.spoil(w);
    const auto problems = music::checkTimeline(w);
    ASSERT_FALSE(problems.empty()) << c.what;
    EXPECT_NE(problems[0].find(c.expected), std::string::npos) << c.what << ": " << problems[0];
  }

  // Cue 12 may come between 11 and 13; the gap of 13 still counts from 11.
  SongWalk w = goodWalk();
  auto eleven = std::find_if(w.cues.begin(), w.cues.end(), [](const CueEvent& e) { return e.value == 11; });
  w.cues.insert(eleven + 1, {12, eleven->time + 0.05, 0, 0, 6});
  EXPECT_TRUE(music::checkTimeline(w).empty());
}

TEST(SongWalk, ReadsCuesFromThePlayersTrace) {
  const std::string trace =
      "T=20.996 ord=0 pat=0 row=0 tick=0 spd=2 tempo=125 cue=0 c0=1,428,30,276\n"
      "replay start\n"
      "T=40.993 ord=0 pat=0 row=0 tick=1 spd=2 tempo=125 cue=4 c0=1,428,30,276\n"
      "T=60.990 ord=0 pat=0 row=1 tick=0 spd=2 tempo=125 cue=4 c0=1,428,30,276\n"
      "T=80.987 ord=1 pat=3 row=7 tick=1 spd=3 tempo=125 cue=5 c0=1,428,30,276\n";
  const SongWalk w = music::walkFromTrace(trace);
  ASSERT_EQ(w.cues.size(), 2u);
  EXPECT_EQ(w.cues[0].value, 4);
  EXPECT_NEAR(w.cues[0].time, 0.040993, 1e-9);
  EXPECT_EQ(w.cues[1].value, 5);
  EXPECT_EQ(w.cues[1].order, 1);
  EXPECT_EQ(w.cues[1].row, 7);
  EXPECT_EQ(w.cues[1].speed, 3);
  EXPECT_EQ(w.rows.size(), 2u);
  EXPECT_NEAR(w.endTime, 0.080987, 1e-9);
}

TEST(CommandCheck, AllowsOnlyWhatThePlayerPlays) {
  struct Case {
    uint8_t command, param;
    bool allowed;
  };
  const Case cases[] = {
      {0x0, 0x37, true},  {0x4, 0x43, true},  {0x8, 1, true},     {0x8, 20, true},    {0x9, 0x10, true},
      {0xE, 0x12, true},  {0xE, 0x84, true},  {0xE, 0xB2, true},  {0xE, 0xD3, true},  {0xF, 0x7D, true},
      {0x7, 0x44, false}, {0x8, 0, false},    {0x8, 21, false},   {0xE, 0x01, false}, {0xE, 0x52, false},
      {0xE, 0x62, false}, {0xE, 0xE2, false}, {0xE, 0xF1, false}, {0xF, 0x00, false},
  };
  for (const Case& c : cases) {
    Module m = blank(1);
    m.cell(0, 7, 2) = Cell{0, 0, c.command, c.param};
    EXPECT_EQ(music::checkCommands(m).empty(), c.allowed) << std::hex << int(c.command) << " " << int(c.param);
  }
  Module m = blank(1);
  m.cell(0, 0, 0) = Cell{1, 215, 0, 0};  // not a table period
  m.cell(0, 1, 0) = Cell{2, 214, 0, 0};  // sample 2 does not exist
  EXPECT_EQ(music::checkCommands(m).size(), 2u);
}

}  // namespace

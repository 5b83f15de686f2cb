// The pattern commands on their row tick and effect ticks, with their limits. Each case plays
// a note (period 428, sample 1) on row 0 and the command on row 1, and follows one field of
// channel 0 over the six ticks of row 1.
#include <gtest/gtest.h>

#include <functional>

#include "player/effects.h"
#include "player/frequency_table.h"
#include "tests/support/player_fixture.h"

namespace {

using testing_support::ModCell;
using testing_support::ModFile;
using testing_support::sample;
using testing_support::PlayerTest;

using Field = std::function<int(const ChannelState&)>;
const Field kPeriod = [](const ChannelState& c) { return int(c.period); };
const Field kFrequency = [](const ChannelState& c) { return int(c.frequency); };
const Field kVolume = [](const ChannelState& c) { return int(c.volume); };
const Field kRestart = [](const ChannelState& c) { return int(c.restart); };
const Field kOffset = [](const ChannelState& c) { return int(c.startOffset); };

// Expected frequencies are written as the period they belong to, so these tests check which period
// a command sounds, not the rounding of the pitch formula.
int f(uint16_t period) { return frequencyFor(period); }

// The ticks vector is compared whole, so it needs one value for each tick of the row. Finetune is
// the four-bit value of the module format, where 8 means -8. Loop start and length count words,
// and a length of 1 means no loop.
struct Case {
  const char* name;
  ModCell row0;  // channel 0, row 0
  ModCell row1;  // channel 0, row 1
  Field field;
  std::vector<int> ticks;  // after the row tick and each effect tick of row 1
  uint8_t finetune = 0;
  uint8_t volume = 40;
  uint16_t loopStart = 0, loopLength = 1;
};

// The cell's fields are sample, period, command and parameter. An empty cell leaves the note of
// the row before playing.
constexpr ModCell kNote{1, 428, 0, 0};
constexpr ModCell kNothing{0, 0, 0, 0};

class Effects : public PlayerTest {
 protected:
  // Plays row 0 to its end unobserved, then samples the field after each tick of row 1. The module
  // is freed and the player cleared at the end because one test runs many cases on the same
  // fixture, and a remembered slide or vibrato would leak into the next.
  std::vector<int> play(const Case& c, int speed = 6) {
    ModFile mod;
    mod.samples[0] = sample(1000).tune(c.finetune).vol(c.volume).loop(c.loopStart, c.loopLength);
    mod.set(0, 0, 0, c.row0);
    mod.set(0, 1, 0, c.row1);
    // The speed command sits in channel 3 to keep channel 0's command column free for the case. It
    // already applies to row 0, so both rows last the given number of ticks.
    if (speed != 6) mod.set(0, 0, 3, {0, 0, 0xF, uint8_t(speed)});
    loadForTicks(mod);
    std::vector<int> values;
    for (int t = 0; t < speed; ++t) runTick();
    // The note on row 0 asked for a restart and no voice update runs here to consume it; left set,
    // it would show up in the first value of row 1.
    channels[0].restart = RestartKind::none;
    for (int t = 0; t < speed; ++t) {
      runTick();
      // The field has to be read before the restart request is cleared, or kRestart would see
      // nothing.
      values.push_back(c.field(channels[0]));
      channels[0].restart = RestartKind::none;  // as each voice update leaves it
    }
    freeModule();
    clearPlayer();
    return values;
  }
};

// Slides leave the first value alone and move on the five effect ticks: 3xx with 0x40 goes 428,
// 364, 300, 236 and then stops at its goal 214 instead of passing it. Vibrato moves its position
// by 4x a tick, so F8 visits 60 and 120 (pitch up), 180 and 240 (down), then passes 256 and goes
// up again. A period between notes takes the lower note: 430 starts as 453, five slides leave 448,
// and the arpeggio snaps that back to 453, with 226 an octave above.
TEST_F(Effects, PitchCommands) {
  const Case cases[] = {
      {"1xx up", kNote, {0, 0, 1, 0x10}, kPeriod, {428, 412, 396, 380, 364, 348}},
      {"1xx frequency", kNote, {0, 0, 1, 0x10}, kFrequency, {f(428), f(412), f(396), f(380), f(364), f(348)}},
      {"1xx stops at the highest note", {1, 135, 0, 0}, {0, 0, 1, 0x08}, kPeriod, {135, 127, 119, 113, 113, 113}},
      {"1xx below 0 gives min", {1, 120, 0, 0}, {0, 0, 1, 0xFF}, kPeriod, {120, 113, 113, 113, 113, 113}},
      {"1xx on period 0", kNothing, {0, 0, 1, 0x01}, kPeriod, {0, 113, 113, 113, 113, 113}},
      {"1xx min of finetune +7", {1, 120, 0, 0}, {0, 0, 1, 0x05}, kPeriod, {114, 109, 108, 108, 108, 108}, 7},
      {"2xx down", kNote, {0, 0, 2, 0x20}, kPeriod, {428, 460, 492, 524, 556, 588}},
      {"2xx stops at the lowest note", {1, 808, 0, 0}, {0, 0, 2, 0x20}, kPeriod, {808, 840, 856, 856, 856, 856}},
      {"2xx max of finetune -8", {1, 856, 0, 0}, {0, 0, 2, 0x20}, kPeriod, {907, 907, 907, 907, 907, 907}, 8},
      {"2xx on period 0", kNothing, {0, 0, 2, 0x50}, kPeriod, {0, 80, 160, 240, 320, 400}},
      {"2xx on period 0, frequency", kNothing, {0, 0, 2, 0x50}, kFrequency, {0, 0, f(160), f(240), f(320), f(400)}},
      {"3xx slides to the note", kNote, {0, 214, 3, 0x40}, kPeriod, {428, 364, 300, 236, 214, 214}},
      {"3xx upward", kNote, {0, 640, 3, 0x50}, kPeriod, {428, 508, 588, 640, 640, 640}},
      {"3xx does not start the note", kNote, {0, 214, 3, 0x40}, kRestart, {0, 0, 0, 0, 0, 0}},
      {"3xx to a finetuned goal", kNote, {0, 856, 3, 0xFF}, kPeriod, {425, 680, 850, 850, 850, 850}, 1},
      {"4xy vibrato frequency", kNote, {0, 0, 4, 0x44}, kFrequency, {f(428), f(425), f(423), f(421), f(421), f(421)}},
      {"4xy leaves the period", kNote, {0, 0, 4, 0x44}, kPeriod, {428, 428, 428, 428, 428, 428}},
      {"4xy up in the first half, down in the second", kNote, {0, 0, 4, 0xF8}, kFrequency,
       {f(428), f(413), f(425), f(443), f(434), f(414)}},
      {"4xy on period 0", kNothing, {0, 0, 4, 0x88}, kFrequency, {0, f(856), f(856), f(856), f(113), f(113)}},
      {"E1x fine up leaves the frequency", kNote, {0, 0, 0xE, 0x1F}, kPeriod, {413, 413, 413, 413, 413, 413}},
      {"E1x frequency", kNote, {0, 0, 0xE, 0x1F}, kFrequency, {f(428), f(428), f(428), f(428), f(428), f(428)}},
      {"E1x on period 0", kNothing, {0, 0, 0xE, 0x11}, kPeriod, {113, 113, 113, 113, 113, 113}},
      {"E2x fine down", {1, 850, 0, 0}, {0, 0, 0xE, 0x2F}, kPeriod, {856, 856, 856, 856, 856, 856}},
      {"0xy arpeggio", kNote, {0, 0, 0, 0x37}, kFrequency, {f(428), f(360), f(285), f(428), f(360), f(285)}},
      {"0xy limited to the top note", {1, 120, 0, 0}, {0, 0, 0, 0x9F}, kFrequency, {f(120), f(113), f(113), f(120), f(113), f(113)}},
      {"0xy from a slid period snaps to a note", {1, 430, 1, 0x01}, {0, 0, 0, 0x0C}, kFrequency,
       {f(448), f(453), f(226), f(453), f(453), f(226)}},
      {"0xy in finetune -8 beyond 856", {1, 856, 0, 0}, {0, 0, 0, 0x01}, kFrequency, {f(907), f(907), f(856), f(907), f(907), f(856)}, 8},
      {"ECx cuts the note", kNote, {0, 0, 0xE, 0xC2}, kFrequency, {f(428), f(428), 0, 0, 0, 0}},
      {"ECx leaves the volume", kNote, {0, 0, 0xE, 0xC2}, kVolume, {40, 40, 40, 40, 40, 40}},
      {"EC0 does nothing", kNote, {0, 0, 0xE, 0xC0}, kPeriod, {428, 428, 428, 428, 428, 428}},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c), c.ticks) << c.name;
}

// Volume runs from 0 to 63, so a module's 64 is stored as 63. Cxx, EAx and EBx act once, on the
// row tick; Axy, 5xy and 6xy act on the five effect ticks. In Axy a nonzero x hides y, so 2F adds
// 2 a tick, whereas 6xy with 1F adds 1 - 15 = -14: 40, 26, 12, 0.
TEST_F(Effects, VolumeCommands) {
  const Case cases[] = {
      {"Cxx", kNote, {0, 0, 0xC, 0x20}, kVolume, {32, 32, 32, 32, 32, 32}},
      {"C40 is 63", kNote, {0, 0, 0xC, 0x40}, kVolume, {63, 63, 63, 63, 63, 63}},
      {"CFF is 63", kNote, {0, 0, 0xC, 0xFF}, kVolume, {63, 63, 63, 63, 63, 63}},
      {"sample volume 64 is 63", kNote, kNothing, kVolume, {63, 63, 63, 63, 63, 63}, 0, 64},
      {"Ax0 up", kNote, {0, 0, 0xA, 0x50}, kVolume, {40, 45, 50, 55, 60, 63}},
      {"A0y down", kNote, {0, 0, 0xA, 0x0F}, kVolume, {40, 25, 10, 0, 0, 0}},
      {"Axy only rises", kNote, {0, 0, 0xA, 0x2F}, kVolume, {40, 42, 44, 46, 48, 50}},
      {"5xy slides by x - y", kNote, {0, 0, 5, 0x31}, kVolume, {40, 42, 44, 46, 48, 50}},
      {"6xy slides by x - y", kNote, {0, 0, 6, 0x1F}, kVolume, {40, 26, 12, 0, 0, 0}},
      {"EAx fine up", kNote, {0, 0, 0xE, 0xAF}, kVolume, {55, 55, 55, 55, 55, 55}},
      {"EAx stops at 63", kNote, {0, 0, 0xE, 0xAF}, kVolume, {63, 63, 63, 63, 63, 63}, 0, 60},
      {"EBx fine down", kNote, {0, 0, 0xE, 0xBF}, kVolume, {25, 25, 25, 25, 25, 25}},
      {"EBx stops at 0", kNote, {0, 0, 0xE, 0xBF}, kVolume, {0, 0, 0, 0, 0, 0}, 0, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c), c.ticks) << c.name;
}

TEST_F(Effects, RememberedParameters) {
  // 3xx then 300, 5xy: the slide goes on at the remembered speed. 4xy then 400 and 6xy: the
  // vibrato keeps speed, depth and phase.
  ModFile mod;
  mod.samples[0] = sample(1000).vol(40);
  mod.set(0, 0, 0, kNote);
  mod.set(0, 1, 0, {0, 856, 3, 0x10});
  mod.set(0, 2, 0, {0, 0, 3, 0x00});
  mod.set(0, 3, 0, {0, 0, 5, 0x01});
  mod.set(0, 4, 0, {0, 0, 4, 0x23});
  mod.set(0, 5, 0, {0, 0, 4, 0x00});
  mod.set(0, 6, 0, {0, 0, 6, 0x00});
  loadForTicks(mod);
  // Rows 0 to 3. Rows 1, 2 and 3 each slide the period by 16 on five effect ticks, 240 in all,
  // which stays short of the goal 856. The 5xy on row 3 also takes 1 off the volume five times,
  // from 40 to 35.
  for (int t = 0; t < 6 * 4; ++t) runTick();
  EXPECT_EQ(channels[0].period, 428 + 15 * 16);
  EXPECT_EQ(channels[0].volume, 35);
  EXPECT_EQ(channels[0].param, 0x01);
  // The row tick of row 4 stores the new parameter but does not move the vibrato; the five effect
  // ticks after it advance the position by 4 * 2 = 8 each.
  runTick();
  EXPECT_EQ(channels[0].param, 0x23);
  for (int t = 0; t < 5; ++t) runTick();
  EXPECT_EQ(channels[0].vibratoPosition, 5 * 8);
  runTick();
  EXPECT_EQ(channels[0].param, 0x23) << "400 takes the remembered speed and depth";
  // The rest of row 5 and all of row 6, which makes ten more effect ticks and 15 in total. The 600
  // slides the volume by 0 - 0, so it stays at 35.
  for (int t = 0; t < 5 + 6; ++t) runTick();
  EXPECT_EQ(channels[0].vibratoPosition, 15 * 8) << "the phase runs on over three rows";
  EXPECT_EQ(channels[0].volume, 35);
}

// At speed 8 the first value is the row tick and the effect ticks are numbered 1 to 7. That is why
// a note delayed by 0 or by 8 never starts: neither number comes up. Since play clears the request
// after each tick, a 2 marks just the tick that asked for the restart.
TEST_F(Effects, NoteRestartsOnEffectTicks) {
  const Case cases[] = {
      {"E93 retriggers on effect ticks 3 and 6", kNote, {0, 0, 0xE, 0x93}, kRestart, {0, 0, 0, 2, 0, 0, 2, 0}},
      {"E90 never", kNote, {0, 0, 0xE, 0x90}, kRestart, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"ED2 starts the note on tick 2", kNote, {0, 214, 0xE, 0xD2}, kRestart, {0, 0, 2, 0, 0, 0, 0, 0}},
      {"ED2 period", kNote, {0, 214, 0xE, 0xD2}, kPeriod, {428, 428, 214, 214, 214, 214, 214, 214}},
      {"ED0 loses its note", kNote, {0, 214, 0xE, 0xD0}, kPeriod, {428, 428, 428, 428, 428, 428, 428, 428}},
      {"ED8 at speed 8 loses its note", kNote, {0, 214, 0xE, 0xD8}, kRestart, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(play(c, 8), c.ticks) << c.name;
}

// The parameter counts steps of 256 bytes, so 03 gives 768. The sample has 1000 words, and 10
// (4096) is held at its last byte, 1999. With a loop the limit is the loop's end: (100 + 50) words
// are 300 bytes, hence 299. The command shares the note's row, so one row tick is enough and play
// is not used.
TEST_F(Effects, SampleOffset) {
  const Case cases[] = {
      {"9xx", {1, 428, 9, 0x03}, kNothing, kOffset, {768}},
      {"9xx past the end", {1, 428, 9, 0x10}, kNothing, kOffset, {1999}},
      {"9xx past a loop end", {1, 428, 9, 0x02}, kNothing, kOffset, {299}, 0, 40, 100, 50},
      {"900 is none", {1, 428, 9, 0x00}, kNothing, kOffset, {0}},
      {"9xx on an empty sample", {2, 428, 9, 0x05}, kNothing, kOffset, {0}},
  };
  for (const Case& c : cases) {
    ModFile mod;
    mod.samples[0] = sample(1000).vol(40).loop(c.loopStart, c.loopLength);
    mod.set(0, 0, 0, c.row0);
    loadForTicks(mod);
    runTick();
    EXPECT_EQ(c.field(channels[0]), c.ticks[0]) << c.name;
    freeModule();
    clearPlayer();
  }
}

// The break parameter is read as two decimal digits, high * 10 + low, even when the low digit
// exceeds 9: 1A is 10 + 10 = 20, and 5E is 50 + 14 = 64, which is past the last row and becomes 0.
TEST_F(Effects, SongCommands) {
  struct SongCase {
    const char* name;
    ModCell cell;
    int order, row;  // where the song is after the row of the command
    int speed;
  } cases[] = {
      {"D1A breaks to row 20", {0, 0, 0xD, 0x1A}, 1, 20, 6},
      {"D12 to row 12", {0, 0, 0xD, 0x12}, 1, 12, 6},
      {"D64 and above to row 63", {0, 0, 0xD, 0xFF}, 1, 63, 6},
      {"D5E would be row 64: row 0", {0, 0, 0xD, 0x5E}, 1, 0, 6},
      {"D5F would be row 65: row 0", {0, 0, 0xD, 0x5F}, 1, 0, 6},
      {"B02 jumps", {0, 0, 0xB, 0x02}, 2, 0, 6},
      {"B03 at the song length: restart", {0, 0, 0xB, 0x03}, 1, 0, 6},
      {"B80 beyond the order table: restart", {0, 0, 0xB, 0x80}, 1, 0, 6},
      {"F00 is ignored", {0, 0, 0xF, 0x00}, 0, 1, 6},
      {"F1F sets speed 31", {0, 0, 0xF, 0x1F}, 0, 1, 31},
      {"F03 sets speed 3", {0, 0, 0xF, 0x03}, 0, 1, 3},
  };
  for (const auto& c : cases) {
    ModFile mod;
    mod.songLength = 3;
    // A restart position other than 0 tells a return to the restart point from a return to the
    // first order.
    mod.restartPosition = 1;
    mod.orders = {0, 1, 2};
    mod.patterns = 3;
    mod.set(0, 0, 0, c.cell);
    loadForTicks(mod);
    runTick();
    EXPECT_EQ(song.speed, c.speed) << c.name;
    EXPECT_EQ(song.tickCounter, c.speed) << c.name << ": the row lasts the new speed";
    for (int t = 1; t < c.speed; ++t) runTick();
    // The row tick of the next row; the jump or break shows in the playing position only once that
    // row has begun.
    runTick();
    EXPECT_EQ(song.playingOrder, c.order) << c.name;
    EXPECT_EQ(song.playingRow, c.row) << c.name;
    freeModule();
    clearPlayer();
  }
  // B and D on one row combine; the last channel's value wins.
  ModFile mod;
  mod.songLength = 3;
  mod.orders = {0, 1, 2};
  mod.patterns = 3;
  mod.set(0, 0, 0, {0, 0, 0xD, 0x30});
  mod.set(0, 0, 1, {0, 0, 0xB, 0x01});
  mod.set(0, 0, 2, {0, 0, 0xB, 0x02});
  mod.set(0, 0, 3, {0, 0, 0xD, 0x05});
  loadForTicks(mod);
  // The six ticks of row 0 and the first of the next row. The last jump (02) and the last break
  // (05) each win within their own kind, which gives order 2, row 5.
  for (int t = 0; t < 7; ++t) runTick();
  EXPECT_EQ(song.playingOrder, 2);
  EXPECT_EQ(song.playingRow, 5);
}

// F parameters from 0x20 up set the tempo and leave the speed at 6. The tick rate is the tempo * 2
// / 5 with the fraction dropped: 32 gives 12.8 and so 12, 255 gives 102.
TEST_F(Effects, TempoCommand) {
  ModFile mod;
  mod.set(0, 0, 0, {0, 0, 0xF, 0x20});
  mod.set(0, 1, 0, {0, 0, 0xF, 0xFF});
  loadForTicks(mod);
  runTick();
  EXPECT_EQ(replayClock.tickIncrement, tickIncrementFor(12)) << "F20: 12 ticks per second";
  EXPECT_EQ(replayClock.tempo, 0x20);
  EXPECT_EQ(song.speed, 6);
  // Five effect ticks finish row 0; the sixth call is the row tick of row 1, which takes the
  // second tempo.
  for (int t = 0; t < 6; ++t) runTick();
  EXPECT_EQ(replayClock.tickIncrement, tickIncrementFor(102));
}

TEST_F(Effects, CueAndPanOnEffectTicks) {
  ModFile mod;
  mod.set(0, 0, 0, {0, 0, 8, 0x07});
  mod.set(0, 0, 2, {0, 0, 0xE, 0x8B});
  mod.set(0, 1, 0, {0, 0, 8, 0xFE});
  loadForTicks(mod);
  runTick();
  EXPECT_EQ(cueValue, 0) << "not on the row tick";
  EXPECT_TRUE(card.log.empty());
  runTick();
  EXPECT_EQ(cueValue, 7) << "from the first effect tick";
  EXPECT_EQ(card.operations(), (std::vector<std::string>{"voice 2", "w8 0C=0B"}));
  // The log is emptied so that the next count covers only the four remaining effect ticks, with a
  // voice select and a pan write on each.
  card.clear();
  for (int t = 0; t < 4; ++t) runTick();
  EXPECT_EQ(card.operations().size(), 8u) << "the pan is written on every effect tick";
  // The row tick of row 1 still shows the old cue; the new one arrives with the effect tick after
  // it.
  runTick();
  EXPECT_EQ(cueValue, 7);
  runTick();
  EXPECT_EQ(cueValue, 0xFE) << "the whole byte";
}

}  // namespace

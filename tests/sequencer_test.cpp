// The row sequencer: cell decoding, pattern and order progression, restarts, note set-up.
#include <gtest/gtest.h>

#include "player/frequency_table.h"
#include "player/period_table.h"
#include "tests/support/player_fixture.h"

namespace {

using testing_support::ModCell;
using testing_support::ModFile;
using testing_support::sample;
using testing_support::PlayerTest;

// Adds two ways to move the player on in larger steps than a tick. Both call the fixture's runTick
// and watch the song's own counters, so a test need not know how many ticks a row or pattern
// takes.
class Sequencer : public PlayerTest {
 protected:
  // Runs row ticks and effect ticks until `rows` rows have started.
  void runRows(int rows) {
    // A row has started when the tick just run leaves ticksIntoRow at 0. The loop returns on the
    // last row's first tick, before its effect ticks: at speed 6, two rows from a fresh song take
    // 7 ticks, not 12.
    for (int started = 0; started < rows;) {
      runTick();
      if (song.ticksIntoRow == 0) ++started;
    }
  }
  std::vector<int> ordersAtPatternStarts(int patterns) {
    std::vector<int> orders;
    // Watches the load counter and not the order number, because an order that follows itself, as
    // in 119, 119, 119, would show no change of number.
    while (int(orders.size()) < patterns) {
      uint32_t loads = song.patternLoads;
      runTick();
      if (song.patternLoads != loads) orders.push_back(song.playingOrder);
    }
    return orders;
  }
};

TEST(PeriodTables, NoteLookupAndLimits) {
  struct Case {
    // A period between two table entries belongs to the larger one's column: 809 is still column 0
    // and 808 begins column 1. Values off either end are held to the table, so 0 gives the last
    // column, 35, and 4095 the first.
    uint16_t period;
    int column;
  } cases[] = {{856, 0}, {809, 0}, {808, 1}, {763, 1}, {120, 34}, {114, 34}, {113, 35}, {0, 35}, {857, 0}, {4095, 0}};
  for (const Case& c : cases) EXPECT_EQ(noteColumn(c.period), c.column) << c.period;
  // The argument is the finetune as stored, 0 to 15, where 8 stands for -8: that lowers the pitch,
  // so the longest period grows from 856 to 907, while 7 shortens the smallest from 113 to 108.
  EXPECT_EQ(minPeriod(0), 113);
  EXPECT_EQ(maxPeriod(0), 856);
  EXPECT_EQ(maxPeriod(8), 907);
  EXPECT_EQ(minPeriod(7), 108);
}

TEST_F(Sequencer, CellDecoding) {
  struct Case {
    // The sample number is split: its high nibble leads byte 0 and its low nibble leads byte 2, so
    // 0x10 and 0x2C give 0x12, sample 18. The period is the twelve bits between, 0x0D6 or 214;
    // then come the command, 0xC, and its parameter byte.
    std::array<uint8_t, 4> bytes;
    uint8_t sample;
    uint16_t targetPeriod;
    uint8_t command, param;
  } cases[] = {
      {{0x10, 0xD6, 0x2C, 0x30}, 18, 214, 0xC, 0x30},
      {{0x01, 0xAC, 0x1F, 0x06}, 1, 428, 0xF, 0x06},
      {{0x03, 0x58, 0x00, 0x00}, 0, 856, 0x0, 0x00},
      {{0x00, 0x71, 0xA0, 0x00}, 10, 113, 0x0, 0x00},   // 113: the top of the table
      {{0x03, 0xE8, 0x00, 0x00}, 0, 856, 0x0, 0x00},    // 1000: below the lowest note, plays it
      {{0x20, 0x00, 0x08, 0x07}, 0, 0, 0x8, 0x07},      // sample 32 does not exist: ignored
      {{0xF0, 0x00, 0xFE, 0xC2}, 0, 0, 0xE, 0xC2},      // sample 255 likewise
  };
  for (const auto& c : cases) {
    ModFile mod;
    for (auto& s : mod.samples) s.words = 4;
    mod.setRaw(0, 0, 2, c.bytes);
    loadForTicks(mod);
    runTick();
    const ChannelState& ch = channels[2];
    EXPECT_EQ(ch.sample, c.sample) << int(c.bytes[0]) << " " << int(c.bytes[1]);
    EXPECT_EQ(ch.targetPeriod, c.targetPeriod) << int(c.bytes[0]) << " " << int(c.bytes[1]);
    EXPECT_EQ(ch.command, c.command);
    EXPECT_EQ(ch.param, c.param);
    // The song and the channels outlive the loop body, so each case frees its module and clears
    // the player; otherwise a sample number could carry over into a case that expects 0.
    freeModule();
    clearPlayer();
  }
}

TEST_F(Sequencer, RowsPatternsAndTheOrderList) {
  ModFile mod;
  mod.songLength = 3;
  mod.orders = {2, 0, 1};
  mod.patterns = 3;
  loadForTicks(mod);
  runTick();
  EXPECT_EQ(song.playingOrder, 0);
  EXPECT_EQ(song.playingPattern, 2);
  EXPECT_EQ(song.orderPosition, 1) << "names the position after the one playing";
  EXPECT_EQ(song.tickCounter, 6);
  // With the tick above these make six, the whole of row 0 at speed 6; the seventh tick starts row
  // 1.
  for (int t = 1; t < 6; ++t) runTick();
  EXPECT_EQ(song.playingRow, 0);
  runTick();
  EXPECT_EQ(song.playingRow, 1);
  // Pattern 2 begins at 2 * 1024 bytes, a pattern being 64 rows of 4 channels with 4 bytes a cell.
  // The pointer has already moved past the playing row 1 to row 2, hence two rows of 16 bytes.
  EXPECT_EQ(song.rowPointer, 2u * 1024 + 2 * 16);
}

TEST_F(Sequencer, TheSongLoopsByItsRestartPosition) {
  // After the last order the song goes on at the restart position if that is below 120, else at 0.
  // Restart 1 in a song of three gives 0, 1, 2, 1, 2; a length of 0 starts order 0 again after
  // each pattern.
  struct Case {
    uint8_t songLength, restart;
    std::vector<int> orders;
  } cases[] = {
      {3, 1, {0, 1, 2, 1, 2, 1}},
      {3, 119, {0, 1, 2, 119, 119, 119}},  // at or beyond the song but below 120: repeats for ever
      {3, 120, {0, 1, 2, 0, 1, 2}},
      {3, 255, {0, 1, 2, 0, 1}},
      {0, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    ModFile mod;
    mod.songLength = c.songLength;
    mod.restartPosition = c.restart;
    mod.set(0, 0, 0, {0, 0, 0xF, 1});  // speed 1: one tick a row
    loadForTicks(mod);
    EXPECT_EQ(ordersAtPatternStarts(int(c.orders.size())), c.orders) << int(c.songLength) << "/" << int(c.restart);
    freeModule();
    clearPlayer();
  }
}

TEST_F(Sequencer, BreakCountsWholeRowsOfEveryChannel) {
  for (int channels : {4, 6, 8}) {
    ModFile mod;
    mod.signature = channels == 4 ? "M.K." : channels == 6 ? "6CHN" : "8CHN";
    mod.channels = channels;
    mod.songLength = 2;
    mod.orders = {0, 1};
    mod.patterns = 2;
    mod.samples[4].words = 4;
    // The break's parameter is read as two decimal digits: 0x12 means row 12, not 18.
    mod.set(0, 0, 0, {0, 0, 0xD, 0x12});
    mod.set(1, 12, channels - 1, {5, 428, 0, 0});
    // The row before the target holds another period, so landing one row short reads 214 instead
    // of 428. The cell sits in the last channel, where a row size wrong for 6 or 8 channels would
    // also miss it.
    mod.set(1, 11, channels - 1, {5, 214, 0, 0});
    loadForTicks(mod);
    runRows(2);
    EXPECT_EQ(song.playingOrder, 1);
    EXPECT_EQ(song.playingRow, 12);
    // The leading :: reaches the player's channel array, which the loop variable of the same name
    // hides here.
    EXPECT_EQ(::channels[std::size_t(channels - 1)].targetPeriod, 428) << channels << " channels";
    freeModule();
    clearPlayer();
  }
}

TEST_F(Sequencer, NoteSampleAndRestartKinds) {
  ModFile mod;
  mod.samples[0] = sample(100).tune(0).vol(64);
  mod.samples[1] = sample(200).tune(8).vol(30).loop(50, 20);
  // Only the low nibble of the finetune byte counts: 0x1F is stored as 15, that is -1, and turns
  // period 428 into 431.
  mod.samples[2] = sample(50).tune(0x1F).vol(10);
  struct Row {
    ModCell cell;
    RestartKind restart;
    // previousSample moves only on a cell that names a sample: row 1 names none and keeps 0, while
    // row 2 names sample 1 again and so records 1.
    uint8_t sample, previousSample;
    uint16_t period, targetPeriod, volume;
  } rows[] = {
      {{1, 428, 0, 0}, RestartKind::noteStart, 1, 0, 428, 428, 63},      // volume 64 plays as 63
      {{0, 0, 0xC, 0x10}, RestartKind::none, 1, 0, 428, 428, 16},
      {{1, 0, 0, 0}, RestartKind::sampleSwap, 1, 1, 428, 428, 63},       // same sample: volume back
      {{2, 0, 0, 0}, RestartKind::sampleSwap, 2, 1, 428, 428, 30},       // different: swapped at the position
      {{0, 856, 3, 0x08}, RestartKind::none, 2, 1, 428, 907, 30},        // tone portamento: goal only (finetune -8)
      {{1, 214, 5, 0x00}, RestartKind::sampleSwap, 1, 2, 428, 214, 63},  // with a sample: swap, no note
      {{3, 428, 0xE, 0xD3}, RestartKind::none, 3, 1, 428, 431, 10},      // delay: sample now, note later; finetune 15
      {{0, 1000, 0, 0}, RestartKind::noteStart, 3, 1, 862, 862, 10},     // past the table: the lowest note
  };
  for (int r = 0; r < 8; ++r) mod.set(0, r, 0, rows[r].cell);
  // Speed 1, set from the neighbouring channel, makes each runTick below a new row, and no effect
  // tick can alter the values between the checks.
  mod.set(0, 0, 1, {0, 0, 0xF, 1});
  loadForTicks(mod);
  for (int r = 0; r < 8; ++r) {
    runTick();
    const ChannelState& ch = channels[0];
    EXPECT_EQ(ch.restart, rows[r].restart) << "row " << r;
    EXPECT_EQ(ch.sample, rows[r].sample) << "row " << r;
    EXPECT_EQ(ch.previousSample, rows[r].previousSample) << "row " << r;
    EXPECT_EQ(ch.period, rows[r].period) << "row " << r;
    EXPECT_EQ(ch.targetPeriod, rows[r].targetPeriod) << "row " << r;
    EXPECT_EQ(ch.volume, rows[r].volume) << "row " << r;
    channels[0].restart = RestartKind::none;  // as the voice update leaves it
  }
  EXPECT_EQ(channels[0].finetune, 15);
}

TEST_F(Sequencer, SampleFieldsAndLoopMode) {
  ModFile mod;
  mod.samples[0] = sample(100);                                    // no loop: plays to its end
  mod.samples[1] = sample(100).loop(10, 30);  // loops 20..80 bytes
  mod.samples[2] = sample(100).loop(10, 1);   // a 2-byte loop is none
  mod.set(0, 0, 0, {1, 428, 0, 0});
  mod.set(0, 0, 1, {2, 428, 0, 0});
  mod.set(0, 0, 2, {3, 428, 0, 0});
  loadForTicks(mod);
  runTick();
  struct Expect {
    uint32_t start;
    uint16_t end, loopStart;
    // Samples are given in words and kept in bytes: loop(10, 30) runs from byte 20 to 20 + 60 =
    // 80, and the end becomes the loop's end. Each start lies 201 after the one before, 200 bytes
    // of sample and one more. Mode 8 is a looping voice, 0 one that stops at its end.
    uint8_t mode;
  } expected[] = {{0, 200, 0, 0}, {201, 80, 20, 8}, {402, 200, 20, 0}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(channels[k].sampleStart, expected[k].start) << k;
    EXPECT_EQ(channels[k].sampleEnd, expected[k].end) << k;
    EXPECT_EQ(channels[k].loopStart, expected[k].loopStart) << k;
    EXPECT_EQ(channels[k].voiceMode, expected[k].mode) << k;
  }
}

TEST_F(Sequencer, FrequencyIsResetFromThePeriodFromCommand7On) {
  struct Case {
    ModCell cell;
    // Commands below 7 leave the frequency alone and those from 7 up recompute it, except 0xE with
    // a high parameter nibble of 0xC or 0xD.
    bool reset;
  } cases[] = {{{0, 0, 0, 0}, false},    {{0, 0, 4, 0x00}, false}, {{0, 0, 6, 0x00}, false}, {{0, 0, 7, 0x00}, true},
               {{0, 0, 0xA, 1}, true},   {{0, 0, 0xE, 0x00}, true}, {{0, 0, 0xE, 0xC5}, false}, {{0, 0, 0xE, 0xD5}, false},
               {{0, 0, 0xF, 0x06}, true}};
  for (const auto& c : cases) {
    ModFile mod;
    mod.samples[0].words = 10;
    mod.set(0, 0, 0, {1, 428, 0, 0});
    mod.set(0, 1, 0, c.cell);
    loadForTicks(mod);
    runRows(1);
    channels[0].frequency = 1;  // an offset left by an effect
    // Runs out the remaining ticks of row 0, then the first tick of row 1, where the cell under
    // test is read. 276 is the frequency that belongs to period 428, so a 1 that survives means no
    // reset.
    runRows(1);
    EXPECT_EQ(channels[0].frequency, c.reset ? 276 : 1) << int(c.cell.command) << "/" << int(c.cell.param);
    EXPECT_EQ(channels[0].command, c.cell.command);
    freeModule();
    clearPlayer();
  }
}

TEST_F(Sequencer, SpeedOneHasNoEffectTicks) {
  ModFile mod;
  mod.samples[0].words = 10;
  mod.set(0, 0, 0, {1, 428, 0, 0});
  mod.set(0, 0, 1, {0, 0, 0xF, 1});
  mod.set(0, 1, 0, {0, 0, 8, 5});     // cue
  mod.set(0, 2, 0, {0, 0, 1, 0x10});  // slide
  mod.set(0, 3, 0, {0, 0, 0xE, 0x85});
  loadForTicks(mod);
  // At one tick a row, six ticks start rows 0 to 5. The cue, the slide and the pan are work for
  // the ticks between rows, and there are none, so all three leave no mark.
  for (int t = 0; t < 6; ++t) runTick();
  EXPECT_EQ(song.playingRow, 5);
  EXPECT_EQ(cueValue, 0);
  EXPECT_EQ(channels[0].period, 428);
  EXPECT_TRUE(card.log.empty()) << "no pan write";
}

}  // namespace

// The module loader: layouts, signatures, pattern memory, sample upload, loops and pans, and
// files that lie about themselves.
#include <gtest/gtest.h>

#include "tests/support/player_fixture.h"

namespace {

using testing_support::ModFile;
using testing_support::sample;
using testing_support::PlayerTest;

class ModuleLoader : public PlayerTest {
 protected:
  std::vector<std::string> pans() {
    std::vector<std::string> ops;
    for (const std::string& op : card.operations()) {
      if (op.rfind("poke", 0) != 0) ops.push_back(op);
    }
    return ops;
  }
};

// The master volume falls as channels are added: 64 for four, 48 for six, 32 for eight. FLT8 and
// the lower-case m.k. are not recognised, so they load like a file without a signature, as four
// channels and 15 samples.
TEST_F(ModuleLoader, SignaturesChooseLayoutChannelsAndVolume) {
  struct Case {
    const char* signature;
    uint16_t channels, volume;
    uint8_t thirtyOne;
  } cases[] = {{"M.K.", 4, 64, 1}, {"FLT4", 4, 64, 1}, {"6CHN", 6, 48, 1}, {"8CHN", 8, 32, 1},
               {"OCTA", 8, 32, 1}, {"FLT8", 4, 64, 0}, {"m.k.", 4, 64, 0}, {"", 4, 64, 0}};
  for (const Case& c : cases) {
    ModFile mod;
    mod.signature = c.signature;
    mod.channels = c.channels;
    ASSERT_TRUE(load(mod)) << c.signature;
    EXPECT_EQ(channelCount, c.channels) << c.signature;
    EXPECT_EQ(masterVolume, c.volume) << c.signature;
    EXPECT_EQ(thirtyOneSamples, c.thirtyOne) << c.signature;
    EXPECT_EQ(playerError, 0) << c.signature;
    freeModule();
  }
}

// The highest order entry is 5, at index 100, so the count is 5 + 1 = 6 although the song plays
// only two positions.
TEST_F(ModuleLoader, PatternCountComesFromAllOrderEntries) {
  ModFile mod;
  mod.songLength = 2;
  mod.orders[1] = 2;
  mod.orders[100] = 5;  // beyond songLength, still counted
  mod.patterns = 6;
  mod.set(5, 63, 3, {1, 428, 0xC, 0x20});
  mod.samples[0].words = 10;
  ASSERT_TRUE(load(mod));
  EXPECT_EQ(patternCount, 6);
  EXPECT_EQ(patternDataSize(), 6u * 1024);
  // The very last note: row 63, channel 3 of pattern 5, at byte 5120 + 1020 = 6140 of 6144.
  const uint8_t* last = patternBytes() + 5 * 1024 + (63 * 4 + 3) * 4;
  // Period 428 is 0x1AC. The sample number is split over two bytes: its high half, 0, stands
  // before the 1 of the period, and its low half, 1, before effect C.
  EXPECT_EQ(std::vector<uint8_t>(last, last + 4), (std::vector<uint8_t>{0x01, 0xAC, 0x1C, 0x20}));
  // The sample data follows the six patterns, so sample 1 reads its own bytes.
  auto pokes = card.pokes();
  ASSERT_EQ(pokes.size(), 21u);
  EXPECT_EQ(pokes[0], (std::pair<uint32_t, uint8_t>{0, 0x10}));
  EXPECT_EQ(pokes[19], (std::pair<uint32_t, uint8_t>{19, 0x10 + 19}));
  EXPECT_EQ(pokes[20], (std::pair<uint32_t, uint8_t>{20, 0x10 + 19})) << "the last byte once more";
}

TEST_F(ModuleLoader, SampleLengthsAndCardAddresses) {
  ModFile mod;
  uint16_t words[] = {0, 1, 2, 1000, 3, 40000};
  for (int i = 0; i < 6; ++i) mod.samples[std::size_t(i)].words = words[i];
  ASSERT_TRUE(load(mod));
  // Each stored sample takes its length plus one byte: 1000 words end at 2000, so the next starts
  // at 2001, and its 6 bytes lead to 2008. 40000 words would be 80000 bytes and are cut to 65534.
  struct Expect {
    uint32_t cardStart;
    uint16_t length;
  } expected[] = {{0, 0}, {0, 0}, {0, 0}, {0, 2000}, {2001, 6}, {2008, 65534}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sampleInfos[std::size_t(i)].cardStart, expected[i].cardStart) << "sample " << i + 1;
    EXPECT_EQ(sampleInfos[std::size_t(i)].length, expected[i].length) << "sample " << i + 1;
  }
  // The 2 and 4 bytes of the one- and two-word samples are skipped: sample 4 starts with its
  // own first byte (sample number 4 × 16), and sample 5 with its own.
  auto pokes = card.pokes();
  ASSERT_EQ(pokes.size(), 2001u + 7u + 65535u);
  EXPECT_EQ(pokes[0].second, 0x40);
  EXPECT_EQ(pokes[1999].second, uint8_t(0x40 + 1999));
  EXPECT_EQ(pokes[2000], (std::pair<uint32_t, uint8_t>{2000, uint8_t(0x40 + 1999)}));
  EXPECT_EQ(pokes[2001], (std::pair<uint32_t, uint8_t>{2001, 0x50}));
  EXPECT_EQ(pokes[2008].second, 0x60) << "the long sample keeps its start";
}

// Signed modules store loops in words and unsigned ones in bytes. For 100 and 200 on 500 bytes,
// M.K. gives start 200 and length 400, cut to the 300 bytes left, while the unsigned file keeps
// 100 and 200.
TEST_F(ModuleLoader, LoopsAreLimitedToTheSampleInBothLayouts) {
  struct Case {
    const char* signature;
    uint16_t loopStart, loopLength;  // as stored, on a sample of 250 words
    uint16_t expectStart, expectLength;
  } cases[] = {
      {"M.K.", 100, 200, 200, 300},  // words, limited from 400
      {"M.K.", 10, 20, 20, 40},
      {"M.K.", 300, 10, 0, 0},       // starts beyond the sample: no loop
      {"M.K.", 60000, 60000, 0, 0},  // doubled past 16 bits
      {"", 100, 200, 100, 200},      // bytes, as stored
      {"", 400, 200, 400, 100},
      {"", 500, 4, 0, 0},
  };
  for (const Case& c : cases) {
    ModFile mod;
    mod.signature = c.signature;
    mod.samples[0].words = 250;
    mod.samples[0].loopStart = c.loopStart;
    mod.samples[0].loopLength = c.loopLength;
    ASSERT_TRUE(load(mod));
    EXPECT_EQ(sampleInfos[0].loopStart, c.expectStart) << c.signature << " " << c.loopStart << "+" << c.loopLength;
    EXPECT_EQ(sampleInfos[0].loopLength, c.expectLength) << c.signature << " " << c.loopStart << "+" << c.loopLength;
    freeModule();
  }
}

TEST_F(ModuleLoader, HeaderFieldsAsStored) {
  ModFile mod;
  mod.songLength = 200;  // limited to the 128 entries
  mod.restartPosition = 127;
  mod.orders[0] = 3;
  mod.patterns = 4;
  // Both values lie beyond the usual 15 and 64 but are kept as stored, unlike the song length.
  mod.samples[0] = sample(8).tune(0x1F).vol(70);
  ASSERT_TRUE(load(mod));
  EXPECT_EQ(songLength, 128);
  EXPECT_EQ(restartPosition, 127);
  EXPECT_EQ(OrderTable[0], 3);
  EXPECT_EQ(sampleInfos[0].finetune, 0x1F);
  EXPECT_EQ(sampleInfos[0].volume, 70);
}

TEST_F(ModuleLoader, PansByChannelCount) {
  struct Case {
    const char* signature;
    int channels;
    std::vector<int> pans;
  } cases[] = {{"M.K.", 4, {4, 12, 12, 4}}, {"6CHN", 6, {6, 6, 9, 9, 9, 6}}, {"8CHN", 8, {6, 6, 9, 9, 9, 9, 6, 6}}};
  for (const Case& c : cases) {
    ModFile mod;
    mod.signature = c.signature;
    mod.channels = c.channels;
    // Forgets the previous row's operations, which would otherwise be compared again.
    card.clear();
    ASSERT_TRUE(load(mod));
    std::vector<std::string> expected;
    for (int k = 0; k < c.channels; ++k) {
      expected.push_back("voice " + std::to_string(k));
      char op[16];
      std::snprintf(op, sizeof op, "w8 0C=%02X", c.pans[std::size_t(k)]);
      expected.push_back(op);
    }
    EXPECT_EQ(pans(), expected) << c.signature;
    freeModule();
  }
}

// 255 + 1 = 256 does not fit in eight bits, so a byte-sized count would wrap to 0. The byte
// checked is the effect parameter of the first note in the last pattern.
TEST_F(ModuleLoader, OrderEntry255LoadsAll256Patterns) {
  ModFile mod;
  mod.orders[1] = 255;
  mod.patterns = 256;
  mod.set(255, 0, 0, {0, 0, 0xF, 3});
  ASSERT_TRUE(load(mod));
  EXPECT_EQ(patternCount, 256);
  EXPECT_EQ(patternBytes()[255 * 1024 + 3], 3);
}

TEST_F(ModuleLoader, ShortFileLoadsWithSilenceWhereDataIsMissing) {
  ModFile mod;
  mod.patterns = 2;
  mod.orders[0] = 1;
  mod.samples[0].words = 100;
  // Cut from the end of the file: 50 of the 200 sample bytes remain. The upload still has its full
  // 201 pokes.
  mod.truncate = 150;  // half the sample and nothing more
  ASSERT_TRUE(load(mod));
  auto pokes = card.pokes();
  ASSERT_EQ(pokes.size(), 201u);
  EXPECT_EQ(pokes[49].second, uint8_t(0x10 + 49));
  EXPECT_EQ(pokes[50].second, 0) << "missing bytes are zero";
  EXPECT_EQ(pokes[200].second, 0);

  ModFile noPatterns;
  noPatterns.patterns = 2;
  noPatterns.orders[0] = 1;
  noPatterns.set(1, 0, 0, {1, 428, 0, 0});
  // Takes away all of pattern 1 and the last 100 bytes of pattern 0. The note set above would have
  // put a 1 in the byte checked below.
  noPatterns.truncate = 1024 + 100;
  ASSERT_TRUE(load(noPatterns));
  EXPECT_EQ(patternBytes()[1024], 0) << "pattern 1 is missing from the file";
}

TEST_F(ModuleLoader, FilesThatCannotBeUsed) {
  EXPECT_FALSE(loadModule("MISSING.MOD"));
  EXPECT_EQ(playerError, 1);

  // One byte less than the 600 of that header.
  std::vector<uint8_t> shortFile(599, 0);  // not even the 15-sample header
  dir_.write("SHORT.MOD", shortFile);
  EXPECT_FALSE(loadModule("SHORT.MOD"));
  EXPECT_EQ(playerError, 2);
  EXPECT_EQ(patternBlock, 0);
}

TEST_F(ModuleLoader, RefusedMemoryFailsAndGivesItBack) {
  ModFile mod;
  mod.signature = "8CHN";
  mod.channels = 8;
  mod.orders[0] = 63;
  mod.patterns = 64;  // 128 KiB of patterns
  auto blocksBefore = machine_.dos().blocks();
  // Leave room for the patterns but not for the staging buffer as well.
  pc::DosResult probe = pc::dosAllocate(0xFFFF);
  uint16_t free = probe.value;
  // 8192 paragraphs are the 128 KiB of patterns. At most 2048 more, 32 KiB, are left for the
  // staging buffer, which is too little.
  pc::DosResult filler = pc::dosAllocate(uint16_t(free - 8192 - 2048));
  ASSERT_TRUE(filler.ok);
  EXPECT_FALSE(load(mod));
  EXPECT_EQ(playerError, 3);
  EXPECT_EQ(patternBlock, 0);
  // The filler has to go first, or it would be counted as a block left behind.
  pc::dosFree(filler.value);
  EXPECT_EQ(machine_.dos().blocks().size(), blocksBefore.size()) << "no block left behind";

  // This time not even the patterns fit, so the first request already fails.
  pc::DosResult all = pc::dosAllocate(uint16_t(free - 1));
  ASSERT_TRUE(all.ok);
  EXPECT_FALSE(load(mod));
  EXPECT_EQ(playerError, 3);
  pc::dosFree(all.value);
}

TEST_F(ModuleLoader, SamplesBeyondCardMemoryStayEmpty) {
  ModFile mod;
  // Sixteen of these take 16 × 65535 = 1048560 bytes, which leaves 16 of the card's 1048576.
  for (int i = 0; i < 17; ++i) mod.samples[std::size_t(i)].words = 32767;  // 65534 bytes + 1 each
  // 10 bytes and the repeated last one make 11, which fit in the 16 left.
  mod.samples[17].words = 5;
  // The upload makes over a million pokes, and none of them is looked at here.
  card.recording = false;
  ASSERT_TRUE(load(mod));
  EXPECT_EQ(sampleInfos[15].cardStart, 15u * 65535);
  EXPECT_EQ(sampleInfos[15].length, 65534);
  EXPECT_EQ(sampleInfos[16].length, 0) << "16 × 65535 bytes fill the card; the 17th does not fit";
  EXPECT_EQ(sampleInfos[17].cardStart, 16u * 65535) << "a small sample after it still fits";
  EXPECT_EQ(sampleInfos[17].length, 10);
}

}  // namespace

// The composer's module writer and reader: the byte layout the player's loader reads.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/music/mod_file.h"

namespace {

using music::Cell;
using music::Module;
using music::Sample;

// A minimal module that writeMod accepts, with one unlooped and one looped sample. The loop covers
// bytes 100 to 199 and so ends exactly at the sample's end. The order list 1, 0, 1 differs from
// storage order, so mixing up the two would show.
Module smallModule(int channels) {
  Module m;
  m.title = "fixture";
  m.channels = channels;
  Sample once;
  once.name = "once";
  once.data = {0, 10, 20, 10, 0, 0};
  once.volume = 40;
  Sample looped;
  looped.name = "loop";
  looped.data.assign(200, 5);
  looped.loopStart = 100;
  looped.loopLength = 100;
  m.samples = {once, looped};
  m.patterns = {m.emptyPattern(), m.emptyPattern()};
  m.orders = {1, 0, 1};
  m.cell(1, 0, 0) = Cell{18, 0x1AC, 0xC, 0x20};  // sample 18: both nibbles of the sample number
  // The last row of the last channel marks the far corner of the pattern, where a wrong channel
  // stride would misplace it.
  m.cell(1, 63, channels - 1) = Cell{2, 113, 0x8, 20};
  return m;
}

// Reads a 16-bit value stored high byte first; the bytes 0x00 0x64 give 100.
uint32_t word(const std::vector<uint8_t>& b, size_t at) { return (b[at] << 8) | b[at + 1]; }

TEST(ModWriter, LaysOutHeaderPatternsAndSamples) {
  for (int channels : {4, 6, 8}) {
    SCOPED_TRACE(channels);
    const Module m = smallModule(channels);
    const auto b = music::writeMod(m);
    // A pattern has 64 rows of 4-byte cells per channel, hence 256 bytes for each channel.
    const size_t patternBytes = 256u * channels;
    // With four channels this is 1084 + 2048 + 206 = 3338 bytes. It is an ASSERT because the fixed
    // offsets below index into the buffer.
    ASSERT_EQ(b.size(), 1084 + 2 * patternBytes + 6 + 200);
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), music::signatureFor(channels));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 7), "fixture");
    // Sample records: length, finetune, volume, loop start and length, all in words.
    EXPECT_EQ(word(b, 42), 3u);
    EXPECT_EQ(b[44], 0);
    EXPECT_EQ(b[45], 40);
    EXPECT_EQ(word(b, 48), 1u);  // no loop
    // Records are 30 bytes apart, so the second length is at 42 + 30 = 72. The 200 bytes are
    // stored as 100 words.
    EXPECT_EQ(word(b, 72), 100u);
    EXPECT_EQ(word(b, 76), 50u);
    EXPECT_EQ(word(b, 78), 50u);
    EXPECT_EQ(word(b, 42 + 30 * 30), 0u);  // the unused last record
    EXPECT_EQ(b[950], 3);
    EXPECT_EQ(b[952], 1);
    EXPECT_EQ(b[953], 0);
    EXPECT_EQ(b[954], 1);
    // Pattern 1, row 0, channel 0: sample 18 split over two nibbles, period 0x1AC, C20.
    const size_t cell = 1084 + patternBytes;
    // Sample 18 is 0x12: its high nibble 1 shares this byte with the period's top digit 1, and its
    // low nibble 2 joins command C in the third byte, giving 0x2C.
    EXPECT_EQ(b[cell], 0x11);
    EXPECT_EQ(b[cell + 1], 0xAC);
    EXPECT_EQ(b[cell + 2], 0x2C);
    EXPECT_EQ(b[cell + 3], 0x20);
    // Sample data follow the patterns, in record order.
    EXPECT_EQ(static_cast<int8_t>(b[1084 + 2 * patternBytes + 2]), 20);
    EXPECT_EQ(b.back(), 5);
  }
}

TEST(ModWriter, ReadsBackWhatItWrote) {
  const Module m = smallModule(8);
  const Module r = music::readMod(music::writeMod(m));
  EXPECT_EQ(r.channels, 8);
  EXPECT_EQ(r.orders, m.orders);
  ASSERT_EQ(r.patterns.size(), 2u);
  EXPECT_EQ(r.patterns[1], m.patterns[1]);
  // At least two, since the reader may also return the unused records.
  ASSERT_GE(r.samples.size(), 2u);
  EXPECT_EQ(r.samples[0].data, m.samples[0].data);
  EXPECT_EQ(r.samples[1].loopStart, 100u);
  EXPECT_EQ(r.samples[1].loopLength, 100u);
}

TEST(ModWriter, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    void (*spoil)(Module&);
  };
  const Case cases[] = {
      {"odd sample length", [](Module& m) { m.samples[0].data.push_back(0); }},
      {"odd loop", [](Module& m) { m.samples[1].loopStart = 101; }},
      {"loop past the end", [](Module& m) { m.samples[1].loopLength = 102; }},
      {"order names a missing pattern", [](Module& m) { m.orders.push_back(2); }},
      {"empty song", [](Module& m) { m.orders.clear(); }},
      {"five channels", [](Module& m) { m.channels = 5; }},
      {"volume above 64", [](Module& m) { m.samples[0].volume = 65; }},
  };
  for (const Case& c : cases) {
    // Every case spoils a fresh copy, so edits never add up.
    Module m = smallModule(4);
    c.spoil(m);
    EXPECT_THROW(music::writeMod(m), std::runtime_error) << c.what;
  }
}

TEST(ModReader, RejectsTruncatedAndUnknownFiles) {
  auto b = music::writeMod(smallModule(4));
  // The three cuts fall in the header, inside the first pattern and one byte before the end of the
  // last sample.
  EXPECT_THROW(music::readMod(std::vector<uint8_t>(b.begin(), b.begin() + 1000)), std::runtime_error);
  EXPECT_THROW(music::readMod(std::vector<uint8_t>(b.begin(), b.begin() + 1084 + 100)), std::runtime_error);
  EXPECT_THROW(music::readMod(std::vector<uint8_t>(b.begin(), b.end() - 1)), std::runtime_error);
  b[1080] = 'm';  // "m.K." is not a signature
  EXPECT_THROW(music::readMod(b), std::runtime_error);
}

}  // namespace

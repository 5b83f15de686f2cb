// The voice output: the register sequences of note starts, sample swaps, offset jumps and
// volume changes, the scaled volumes and the channel mask.
#include <gtest/gtest.h>

#include <cstdio>

#include "player/voice_output.h"
#include "tests/support/player_fixture.h"

namespace {

using testing_support::ModFile;
using testing_support::sample;
using testing_support::PlayerTest;
using Ops = std::vector<std::string>;

// The result is compared as plain text with the card's operation log, so its spelling must match
// that log exactly: upper-case hex, the register in two digits, the value in two here and four in
// w16.
std::string w8(int reg, int value) {
  char b[16];
  std::snprintf(b, sizeof b, "w8 %02X=%02X", reg, value);
  return b;
}
std::string w16(int reg, int value) {
  char b[20];
  std::snprintf(b, sizeof b, "w16 %02X=%04X", reg, value);
  return b;
}
// The high and low register writes of one address.
Ops address(int highReg, uint32_t a) { return {w16(highReg, int(addressHigh(a))), w16(highReg + 1, int(addressLow(a)))}; }
// Takes the left list by value and extends that copy. A bare braced list cannot be an operand of
// +, which is why the expectations wrap theirs in Ops{...}.
Ops operator+(Ops a, const Ops& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// An untouched channel k at volume 0 and frequency 0.
Ops idle(int k) { return {"voice " + std::to_string(k), w8(0x0D, 3), w16(0x09, 0x4E20), w16(0x01, 0)}; }

// Loads one unlooped and one looped sample, so mode 0 can be told from mode 8. The second sample
// starts at 2001, so an expected address shows whether the sample start was added.
class VoiceOutput : public PlayerTest {
 protected:
  void SetUp() override {
    ModFile mod;
    mod.samples[0] = sample(1000).vol(40);                                       // card 0..2000
    mod.samples[1] = sample(500).vol(20).loop(100, 100);  // card 2001..3001
    ASSERT_TRUE(load(mod));
    // Drops what loading logged, so a test that compares the complete log sees just its own
    // operations.
    card.clear();
  }
  // Channel 0 as the sequencer leaves it after a cell with sample s.
  void useSample(ChannelState& ch, uint8_t s, uint8_t previous) {
    // Sample numbers count from 1, so s must not be 0 here; previous may be 0, meaning no earlier
    // sample.
    const SampleInfo& info = sampleInfos[s - 1];
    ch.sample = s;
    ch.previousSample = previous;
    ch.sampleStart = info.cardStart;
    ch.loopStart = info.loopStart;
    // A loop longer than 2 ends the sample at the loop end instead of the full length. Sample 2
    // has loop start 200 and loop length 200, giving 400.
    ch.sampleEnd = info.loopLength > 2 ? uint16_t(info.loopStart + info.loopLength) : info.length;
    ch.voiceMode = info.loopLength > 2 ? 8 : 0;
  }
};

TEST_F(VoiceOutput, NoteStartWithANewSample) {
  ChannelState& ch = channels[0];
  useSample(ch, 2, 1);
  ch.restart = RestartKind::noteStart;
  ch.previousVolume = 40;
  ch.volume = 20;
  ch.frequency = 276;
  rampDownVoices();
  // The ramp runs from the high byte for volume 40 (D5) down to that for volume 0 (4E). The other
  // voices are selected but get no writes.
  EXPECT_EQ(card.operations(), (Ops{"voice 0", w8(0x0D, 3), w8(0x07, 0x4E), w8(0x08, 0xD5), w8(0x0D, 0x40), "voice 1", "voice 2", "voice 3"}));
  // updateVoices ramps from previousVolume, so the 0 left here is what makes the new note rise
  // from 4E to C7 below.
  EXPECT_EQ(ch.previousVolume, 0);
  card.clear();
  updateVoices();
  // The voice is stopped before its position and bounds change. It gets its mode 8 in a second
  // pass, after the volume and frequency of every channel have been written.
  Ops expected = Ops{"voice 0", w8(0x00, 3), "settle"} + address(0x0A, 2001) + Ops{"settle"} + address(0x04, 2001 + 400) +
                 address(0x02, 2001 + 200) + Ops{w8(0x00, 3)} +
                 Ops{w8(0x0D, 3), w8(0x07, 0x4E), w8(0x08, 0xC7), w8(0x0D, 0x00), w16(0x01, 276)} + idle(1) + idle(2) + idle(3) +
                 Ops{"voice 0", w8(0x00, 8), "settle", "voice 1", "voice 2", "voice 3"};
  EXPECT_EQ(card.operations(), expected);
  EXPECT_EQ(ch.restart, RestartKind::none);
}

TEST_F(VoiceOutput, NoteStartWithTheSameSampleRewritesOnlyThePosition) {
  ChannelState& ch = channels[0];
  useSample(ch, 1, 1);
  ch.restart = RestartKind::noteStart;
  ch.startOffset = 0x300;  // 9xx with the note
  ch.volume = 40;
  ch.frequency = 552;
  rampDownVoices();
  card.clear();
  updateVoices();
  // With an unchanged sample number the end and loop registers (04 and 02) are left alone; the
  // position and the restart are still written.
  Ops expected = Ops{"voice 0", w8(0x00, 3), "settle"} + address(0x0A, 0x300) + Ops{"settle"} +
                 Ops{w8(0x0D, 3), w8(0x07, 0x4E), w8(0x08, 0xD5), w8(0x0D, 0x00), w16(0x01, 552)} + idle(1) + idle(2) + idle(3) +
                 Ops{"voice 0", w8(0x00, 0), "settle", "voice 1", "voice 2", "voice 3"};
  EXPECT_EQ(card.operations(), expected);
  // The offset is used up by one update; left set, it would move the voice again on the next one.
  EXPECT_EQ(ch.startOffset, 0);
}

TEST_F(VoiceOutput, SampleSwapCarriesThePlayPositionOver) {
  struct Case {
    const char* name;
    uint32_t playing;      // where voice 0 is in card memory
    uint16_t startOffset;  // from a 9xx in the same cell
    uint32_t expectAt;
  } cases[] = {
      {"at the same offset", 300, 0, 2001 + 300},
      {"limited to the end of the new sample", 1500, 0, 2001 + 399},
      {"a sample offset wins", 300, 0x80, 2001 + 0x80},
  };
  for (const auto& c : cases) {
    ChannelState& ch = channels[0];
    ch = {};
    useSample(ch, 2, 1);
    ch.restart = RestartKind::sampleSwap;
    ch.startOffset = c.startOffset;
    ch.previousVolume = 20;
    ch.volume = 20;
    // Sample 1 starts at card address 0, so this address is also the offset into it. 300 carries
    // over as 2001 + 300, while 1500 lies past the new end of 400 and becomes 399, the last
    // position before it.
    card.position[0] = c.playing;
    card.clear();
    updateVoices();
    // Unlike a note start, a swap neither stops the voice nor restarts it in the second pass. The
    // position is read back even in the case where the 9xx offset replaces it.
    Ops expected = Ops{"voice 0", "r16 8A", "r16 8B"} + address(0x0A, c.expectAt) + Ops{"settle"} + address(0x04, 2001 + 400) +
                   address(0x02, 2001 + 200) + Ops{w8(0x00, 8), "settle", w8(0x0D, 3), w16(0x09, 0xC7E0), w16(0x01, 0)} +
                   idle(1) + idle(2) + idle(3) + Ops{"voice 0", "voice 1", "voice 2", "voice 3"};
    EXPECT_EQ(card.operations(), expected) << c.name;
  }
}

TEST_F(VoiceOutput, WhichVoicesAreMoved) {
  struct Case {
    const char* name;
    RestartKind restart;
    uint8_t sample, previousSample;
    uint16_t startOffset;
    bool moved;
  } cases[] = {
      {"note start", RestartKind::noteStart, 1, 1, 0, true},
      {"swap to another sample", RestartKind::sampleSwap, 2, 1, 0, true},
      {"swap to the same sample", RestartKind::sampleSwap, 1, 1, 0x200, false},
      {"offset alone", RestartKind::none, 1, 1, 0x200, true},
      {"nothing", RestartKind::none, 1, 1, 0, false},
  };
  for (const auto& c : cases) {
    ChannelState& ch = channels[0];
    ch = {};
    useSample(ch, c.sample, c.previousSample);
    ch.restart = c.restart;
    ch.startOffset = c.startOffset;
    // A volume other than 0, so that a ramp down is visible in previousVolume.
    ch.previousVolume = 30;
    card.clear();
    rampDownVoices();
    // Four voice selections are logged either way; a moved voice adds the four writes of its ramp,
    // giving 8.
    EXPECT_EQ(card.operations().size(), c.moved ? 8u : 4u) << c.name;
    EXPECT_EQ(ch.previousVolume, c.moved ? 0 : 30) << c.name;
  }
}

TEST_F(VoiceOutput, OffsetJumpMovesThePlayingVoice) {
  ChannelState& ch = channels[0];
  useSample(ch, 1, 1);
  ch.startOffset = 0x500;
  ch.volume = 40;
  ch.previousVolume = 40;
  ch.frequency = 276;
  updateVoices();
  // The voice keeps running: no stop, no bounds and no position read, just the new position. Equal
  // volumes give a direct write to register 09 instead of a ramp.
  Ops expected = Ops{"voice 0"} + address(0x0A, 0x500) + Ops{"settle", w8(0x0D, 3), w16(0x09, 0xD550), w16(0x01, 276)} + idle(1) +
                 idle(2) + idle(3) + Ops{"voice 0", "voice 1", "voice 2", "voice 3"};
  EXPECT_EQ(card.operations(), expected);
}

// Registers 07 and 08 take the lower and the higher high byte whichever way the volume moves; the
// last write to 0D gives the direction, 00 for up and 40 for down.
TEST_F(VoiceOutput, VolumeChangesRampedOrDirect) {
  struct Case {
    uint16_t from, to;
    Ops ops;
  } cases[] = {
      {10, 40, {w8(0x0D, 3), w8(0x07, 0xBB), w8(0x08, 0xD5), w8(0x0D, 0x00)}},
      {40, 10, {w8(0x0D, 3), w8(0x07, 0xBB), w8(0x08, 0xD5), w8(0x0D, 0x40)}},
      {15, 16, {w8(0x0D, 3), w16(0x09, 0xC3F0)}},  // 0xC300 and 0xC3F0 share the high byte
      {33, 33, {w8(0x0D, 3), w16(0x09, 0xD230)}},  // unchanged: set again, ending any ramp
      {0, 0, {w8(0x0D, 3), w16(0x09, 0x4E20)}},
  };
  for (const auto& c : cases) {
    channels[0].previousVolume = c.from;
    channels[0].volume = c.to;
    card.clear();
    updateVoices();
    Ops ops = card.operations();
    // Skips the "voice 0" entry and compares just the volume writes, leaving out the frequency
    // write that follows.
    EXPECT_EQ(Ops(ops.begin() + 1, ops.begin() + 1 + long(c.ops.size())), c.ops) << c.from << " -> " << c.to;
  }
}

// The indexes are volume * master / 64 rounded to nearest, halves up: 63 * 48 / 64 = 47.25 gives
// 47, and 63 * 32 / 64 = 31.5 gives 32. Volume 1 at master 32 thus stays audible at index 1.
TEST(ScaledVolume, MasterVolumeAndTheTable) {
  struct Case {
    uint16_t master, volume;
    int index;
    uint16_t value;
  } cases[] = {{64, 63, 63, 0xDF80}, {48, 63, 47, 0xD890}, {32, 63, 32, 0xD1A0}, {32, 1, 1, 0x98D0}, {48, 1, 1, 0x98D0},
               {32, 0, 0, 0x4E20},   {64, 0, 0, 0x4E20},   {48, 2, 2, 0xA1A0}};
  for (const auto& c : cases) {
    masterVolume = c.master;
    EXPECT_EQ(scaledVolume(c.volume), c.index) << c.master << " " << c.volume;
    EXPECT_EQ(VolumeTable[scaledVolume(c.volume)], c.value);
  }
  // masterVolume outlives this test, and the last case leaves it at 48.
  masterVolume = 64;
  for (std::size_t i = 1; i < VolumeTable.size(); ++i) EXPECT_LT(VolumeTable[i - 1], VolumeTable[i]);
}

TEST(CardAddress, FormatAndReadBack) {
  for (uint32_t a : {0u, 1u, 127u, 128u, 2001u, 0x12345u, 0xFFFFFu}) {
    EXPECT_EQ(addressHigh(a), (a >> 7) & 0x1FFF);
    EXPECT_EQ(addressLow(a), (a & 0x7F) << 9);
    // The nine low bits set here must be ignored on the way back. The result is cut to 16 bits, so
    // 0x12345 comes back as 0x2345.
    EXPECT_EQ(addressFromRegisters(addressHigh(a), uint16_t(addressLow(a) | 0x1FF)), uint16_t(a));
  }
  EXPECT_EQ(addressHigh(2001), 0x000F);
  EXPECT_EQ(addressLow(2001), 0xA200);
}

TEST_F(VoiceOutput, MaskedChannelPlaysSilently) {
  channels[1].volume = 50;
  channels[1].previousVolume = 50;
  // Bit 1 is clear, which masks channel 1. Its target becomes volume 0, so it ramps down from D9
  // to 4E although its own volume stays 50.
  channelMask = 0x00FD;
  updateVoices();
  Ops ops = card.operations();
  // The untouched channel 0 fills entries 0 to 3, so channel 1 starts at entry 4.
  EXPECT_EQ(ops[4], "voice 1");
  EXPECT_EQ(Ops(ops.begin() + 5, ops.begin() + 9), (Ops{w8(0x0D, 3), w8(0x07, 0x4E), w8(0x08, 0xD9), w8(0x0D, 0x40)}));
  EXPECT_EQ(channels[1].volume, 50) << "the state runs on";
}

TEST_F(VoiceOutput, EightChannelsAtFullVolume) {
  ModFile mod;
  mod.signature = "8CHN";
  mod.channels = 8;
  ASSERT_TRUE(load(mod));
  // Equal old and new volumes force the direct write, so each voice can be counted by a single
  // operation.
  for (auto& ch : channels) ch.volume = ch.previousVolume = 63;
  card.clear();
  updateVoices();
  Ops ops = card.operations();
  int direct = 0;
  // 0xD1A0 is the table value at index 32, so volume 63 plays here as it does with a master volume
  // of 32.
  for (const auto& op : ops) direct += op == w16(0x09, 0xD1A0);
  EXPECT_EQ(direct, 8);
}

}  // namespace

namespace {

TEST_F(VoiceOutput, SwapOnAChannelWithoutAnEarlierSampleStartsAtTheBeginning) {
  ChannelState& ch = channels[0];
  useSample(ch, 2, 0);
  ch.restart = RestartKind::sampleSwap;
  // If this position were carried over, it would be limited to 2001 + 399; the expected 2001 shows
  // that it is not used.
  card.position[0] = 5000;
  updateVoices();
  Ops ops = card.operations();
  EXPECT_EQ(Ops(ops.begin(), ops.begin() + 4), Ops{"voice 0"} + address(0x0A, 2001) + Ops{"settle"}) << "no position read";
}

}  // namespace

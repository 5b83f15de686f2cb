// The emulated GF1 driven through its ports, as a driver would: rate, positions, interpolation,
// loop and one-shot ends, the logarithmic volume, ramps, pan, reset, mix control and IRQs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/pc/gf1/gf1_card.h"
#include "tests/support/gf1_driver.h"

namespace {

using platform::Gf1Card;
using platform::kUnitsPerSecond;

constexpr uint16_t kBase = 0x220;

class Gf1CardTest : public ::testing::Test, public testing_support::Gf1Driver {
 protected:
  Gf1CardTest() : Gf1Driver(kBase) {}

  // The current position in 1/512 bytes, read back through 0x8A/0x8B.
  int64_t position() {
    uint16_t high = read16(0x8A), low = read16(0x8B);
    return (int64_t(high & 0x1FFF) << 16) | low;
  }
  // A voice playing forward from `start` with end `end`, at full volume, hard left.
  void startVoice(uint8_t voice, uint32_t start, uint32_t end, uint8_t mode, uint16_t fc, uint16_t fraction = 0) {
    select(voice);
    write8(0x00, 0x03);
    writeAddress(0x0A, start, fraction);
    writeAddress(0x02, start);
    writeAddress(0x04, end);
    write16(0x01, fc);
    write16(0x09, 0xFFF0);
    write8(0x0D, 0x03);
    write8(0x0C, 0);
    write8(0x00, mode);
  }
  // The chip's mix (what the DAC gets) and the line output after the card's output stage.
  std::vector<float> render(std::size_t frames) {
    std::vector<float> out(2 * frames);
    card.renderMix(out.data(), frames);
    return out;
  }
  std::vector<float> lineOut(std::size_t frames) {
    std::vector<float> out(2 * frames);
    card.render(out.data(), frames);
    return out;
  }
};

TEST_F(Gf1CardTest, FrameRateFollowsTheActiveVoiceRegister) {
  struct Case {
    uint8_t reg;
    int64_t framesIn4s;
  } cases[] = {{0xCD, 4 * 44100}, {0xD3, 4 * 30870}, {0xDF, 77175}, {0xC0, 4 * 44100} /* fewer than 14 */};
  for (const Case& c : cases) {
    Gf1Card fresh;
    platform::PortBus b;
    fresh.mapAt(b, kBase);
    b.out8(kBase + 0x103, 0x0E);
    b.out8(kBase + 0x105, c.reg);
    fresh.advanceTo(4 * kUnitsPerSecond);
    EXPECT_EQ(fresh.framesRendered(), c.framesIn4s) << std::hex << int(c.reg);
  }
}

TEST_F(Gf1CardTest, FramesOfManySmallStretchesAddUpExactly) {
  powerUp(20);
  int64_t before = card.framesRendered();
  // 1000 timer periods of 1193 PIT clocks, then the rest of 2 s in one go.
  platform::EmuTime t = 0;
  for (int i = 0; i < 1000; ++i) card.advanceTo(t += platform::pitPeriod(1193));
  card.advanceTo(2 * kUnitsPerSecond);
  EXPECT_EQ(card.framesRendered() - before, 2 * 30870);
}

TEST_F(Gf1CardTest, FrequencyControl276At20VoicesPlays8320BytesPerSecond) {
  powerUp(20);
  startVoice(0, 0x1000, 0xF0000, 0x00, 276);
  card.advanceTo(kUnitsPerSecond);
  double bytes = double(position() - (0x1000 << 9)) / 512.0;
  EXPECT_NEAR(bytes, 8320.0, 8.32);
}

TEST_F(Gf1CardTest, LoopOvershootCarriesIntoTheLoopStartWithItsFraction) {
  powerUp();
  // At 199.5 with a step of 1.25 bytes: 200.75 passes the end (200) by 0.75.
  startVoice(0, 199, 200, 0x08, 1280, 256);
  select(0);
  writeAddress(0x02, 100);
  render(1);
  EXPECT_EQ(position(), (100 << 9) + 384);
  EXPECT_EQ(read8(0x80) & 0x01, 0);
  render(100);  // 125 bytes further: still looping, always inside 100..200
  EXPECT_GE(position(), 100 << 9);
  EXPECT_LE(position(), 200 << 9);
}

TEST_F(Gf1CardTest, OneShotVoiceStopsAtTheEndAndSetsTheStoppedBit) {
  powerUp();
  startVoice(0, 1000, 1010, 0x00, 1024);  // one byte a frame
  render(10);
  EXPECT_EQ(read8(0x80) & 0x01, 0);  // exactly at the end: not past it yet
  render(1);
  EXPECT_EQ(read8(0x80) & 0x01, 1);
  EXPECT_EQ(position(), 1010 << 9);
  render(50);
  EXPECT_EQ(position(), 1010 << 9);
}

TEST_F(Gf1CardTest, InterpolatesLinearlyWithTheNextMemoryByte) {
  powerUp();
  poke(5000, 0);
  poke(5001, 100);
  const float fullGain = platform::gf1::volumeGain(0xFFF);
  struct Case {
    uint16_t fraction;
    double sample;
  } cases[] = {{0, 0.0}, {128, 25.0}, {256, 50.0}, {384, 75.0}};
  for (const Case& c : cases) {
    startVoice(0, 5000, 6000, 0x00, 0, c.fraction);  // frequency 0: stays put
    std::vector<float> out = render(1);
    EXPECT_NEAR(out[0], c.sample / 128.0 * fullGain, 1e-6) << c.fraction;
    EXPECT_EQ(out[1], 0.0f);  // hard left
  }
}

TEST_F(Gf1CardTest, LogarithmicVolumeGivesTheHardwareGains) {
  struct Case {
    int volume;
    double gain, dB;
  } cases[] = {{0x000, 1.53e-5, -96.3}, {0x4E2, 4.6e-4, -66.7}, {0xDF8, 0.246, -12.2}, {0xFFF, 0.998, -0.017}};
  powerUp();
  for (int a = 0x100; a < 0x110; ++a) poke(a, 64);  // a half-scale DC sample
  for (const Case& c : cases) {
    double g = platform::gf1::volumeGain(c.volume);
    EXPECT_NEAR(20 * std::log10(g), c.dB, 0.1) << std::hex << c.volume;
    EXPECT_NEAR(g / c.gain, 1.0, 0.01);
    startVoice(0, 0x100, 0x10F, 0x00, 0);
    write16(0x09, uint16_t(c.volume << 4));
    EXPECT_NEAR(render(1)[0], 0.5 * g, 1e-9);
  }
}

TEST_F(Gf1CardTest, PanPositionsGiveTheTableGains) {
  struct Case {
    uint8_t pan;
    double left, right;
  } cases[] = {{0, 1.0, 0.0}, {7, 0.562, 0.500}, {15, 0.0, 1.0}};
  powerUp();
  for (int a = 0x100; a < 0x110; ++a) poke(a, 64);
  const double full = 0.5 * platform::gf1::volumeGain(0xFFF);
  for (const Case& c : cases) {
    startVoice(0, 0x100, 0x10F, 0x00, 0);
    write8(0x0C, c.pan);
    std::vector<float> out = render(1);
    EXPECT_NEAR(out[0] / full, c.left, 0.002) << int(c.pan);
    EXPECT_NEAR(out[1] / full, c.right, 0.002) << int(c.pan);
  }
}

TEST_F(Gf1CardTest, DownwardRampAtRate3FFrom0xDF8ToStart0x4ETakes37Frames) {
  powerUp();
  select(3);
  write16(0x09, 0xDF80);
  write8(0x06, 0x3F);
  write8(0x07, 0x4E);
  write8(0x08, 0xDF);
  write8(0x0D, 0x40);
  render(36);
  EXPECT_EQ(read8(0x8D) & 0x01, 0);
  EXPECT_EQ(read16(0x89), 0xDF80 - 36 * 63 * 16);
  render(1);
  EXPECT_EQ(read8(0x8D) & 0x01, 1);
  EXPECT_EQ(read16(0x89), 0x4E00);
  // 37 frames at 30 870 Hz: the player's ramp of about a millisecond.
  EXPECT_NEAR(37.0 / card.frameRate() * 1000.0, 1.20, 0.01);
}

TEST_F(Gf1CardTest, RampsUpToTheEndAndStopAtOnceWhenAlreadyAboveIt) {
  powerUp();
  select(1);
  write16(0x09, 0x4E20);
  write8(0x06, 0x3F);
  write8(0x07, 0x4E);
  write8(0x08, 0xDF);
  write8(0x0D, 0x00);
  render(37);
  EXPECT_EQ(read16(0x89), 0xDF00);
  EXPECT_EQ(read8(0x8D) & 0x01, 1);

  select(2);
  write16(0x09, 0xF000);
  write8(0x07, 0x10);
  write8(0x08, 0x80);
  write8(0x0D, 0x00);
  render(1);
  EXPECT_EQ(read8(0x8D) & 0x01, 1);
  EXPECT_EQ(read16(0x89), 0x8000);
}

TEST_F(Gf1CardTest, SlowRampRatesStepEvery8Frames) {
  powerUp();
  select(0);
  write16(0x09, 0x8000);
  write8(0x06, 0x40 | 10);  // 10 every 8 frames
  write8(0x07, 0x10);
  write8(0x08, 0xF0);
  write8(0x0D, 0x00);
  render(7);
  EXPECT_EQ(read16(0x89), 0x8000);
  render(1);
  EXPECT_EQ(read16(0x89), 0x8000 + 10 * 16);
}

TEST_F(Gf1CardTest, ResetStopsEveryVoiceAndSilencesTheCard) {
  powerUp();
  for (int a = 0; a < 256; ++a) poke(a, 100);
  for (uint8_t v = 0; v < 20; ++v) startVoice(v, 0, 200, 0x08, 512);
  render(10);
  write8(0x4C, 0x00);
  for (uint8_t v = 0; v < 32; ++v) {
    select(v);
    EXPECT_EQ(read8(0x80) & 0x03, 0x03);
    EXPECT_EQ(read8(0x8D) & 0x03, 0x03);
    EXPECT_EQ(read16(0x89), 0);
  }
  select(0);
  int64_t held = position();
  write8(0x4C, 0x01);  // running again, DAC still off
  std::vector<float> out = lineOut(1000);
  EXPECT_EQ(position(), held);
  for (int i = 500; i < 1000; ++i) ASSERT_EQ(out[2 * i], 0.0f);  // faded out within 4 ms
}

TEST_F(Gf1CardTest, LineOutOffIsSilenceAndSwitchingFadesWithoutAJump) {
  write8(0x4C, 0x07);
  for (int a = 0; a <= 64; ++a) poke(0x100 + a, uint8_t(int8_t(std::lround(127 * std::sin(a * 2 * M_PI / 64)))));
  startVoice(0, 0x100, 0x140, 0x08, 1024);
  for (float s : lineOut(100)) ASSERT_EQ(s, 0.0f);  // power-on: line out off
  bus.out8(kBase, 0x01);
  std::vector<float> on = lineOut(3000);
  float peak = 0;
  for (int i = 2000; i < 3000; ++i) peak = std::max(peak, std::fabs(on[2 * i]));
  EXPECT_NEAR(peak, platform::gf1::volumeGain(0xFFF), 0.01);
  const float steepest = platform::gf1::volumeGain(0xFFF) * 2 * float(M_PI) / 64;
  for (int i = 1; i < 3000; ++i) ASSERT_LT(std::fabs(on[2 * i] - on[2 * i - 2]), 1.05f * steepest);
  bus.out8(kBase, 0x03);
  std::vector<float> off = lineOut(1000);
  for (int i = 1; i < 1000; ++i) ASSERT_LT(std::fabs(off[2 * i] - off[2 * i - 2]), 1.05f * steepest);
  for (int i = 200; i < 1000; ++i) ASSERT_EQ(off[2 * i], 0.0f);  // 4 ms at 44.1 kHz: 177 frames
}

TEST_F(Gf1CardTest, LineOutputIsAcCoupledAndTheMixSaturates) {
  powerUp();
  for (int a = 0x100; a < 0x110; ++a) poke(a, 127);
  for (uint8_t v = 0; v < 8; ++v) startVoice(v, 0x100, 0x10F, 0x00, 0);  // eight voices resting on 127
  std::vector<float> mix = render(1);
  EXPECT_FLOAT_EQ(mix[0], 32767.0f / 32768.0f);  // 8 × 0.99: saturated, not wrapped
  std::vector<float> out = lineOut(std::size_t(0.2 * card.frameRate()));
  EXPECT_LT(std::fabs(out[out.size() - 2]), 0.01f);  // the standing offset has drained away
}

TEST_F(Gf1CardTest, DramAndAddressRegistersReadBackWhatWasWritten) {
  poke(0xFFFFF, 0x5A);
  poke(0x12345, 0xA5);
  EXPECT_EQ(peek(0xFFFFF), 0x5A);
  EXPECT_EQ(peek(0x12345), 0xA5);
  select(9);
  writeAddress(0x0A, 0xABCDE, 0x1FF);
  EXPECT_EQ(read16(0x8A), 0xABCDE >> 7);
  EXPECT_EQ(read16(0x8B), ((0xABCDE & 0x7F) << 9) | 0x1FF);
  // The driver's inverse: the low 16 bits of the address from the two registers.
  EXPECT_EQ(((read16(0x8A) << 7) | ((read16(0x8B) >> 9) & 0x7F)) & 0xFFFF, 0xBCDE);
  write8(0x0E, 0xD3);
  EXPECT_EQ(read8(0x8E), 0xD3);
}

TEST_F(Gf1CardTest, IrqSourceReportsAVoiceOnceAndTheReadClearsIt) {
  powerUp();
  startVoice(5, 0, 4, 0x20, 1024);  // one-shot with wave IRQ
  EXPECT_EQ(read8(0x8F), 0xE0);
  render(10);
  EXPECT_EQ(bus.in8(kBase + 6) & 0x20, 0x20);
  EXPECT_EQ(read8(0x8F), 0x40 | 0x20 | 5);  // wave pending (active low), volume not
  EXPECT_EQ(read8(0x8F), 0xE0);
  EXPECT_EQ(bus.in8(kBase + 6), 0);
}

// The rule shared by position and volume ramp, on its own: every way a limit can be crossed.
TEST(Gf1Stepper, CrossingALimitLoopsTurnsOrStops) {
  using namespace platform::gf1::control;
  struct Case {
    uint8_t bits;
    int32_t value, increment;
    int32_t expectValue;
    uint8_t expectBits;
  } cases[] = {
      {0, 95, 10, 100, kStopped},                                      // one-shot up: snaps to the end
      {kDown, 15, 10, 10, kDown | kStopped},                           // one-shot down: snaps to the start
      {kLoop, 95, 10, 15, kLoop},                                      // loop: 5 past the end, 5 past the start
      {kLoop | kDown, 15, 10, 95, kLoop | kDown},                      // looping down wraps to the end
      {kLoop | kBidirectional, 95, 10, 95, kLoop | kBidirectional | kDown},  // turns round at the end
      {kLoop | kBidirectional | kDown, 15, 10, 15, kLoop | kBidirectional},  // and at the start
      {kIrqEnable, 95, 10, 100, kIrqEnable | kStopped | kIrqPending},  // the crossing raises the IRQ
      {0, 90, 10, 100, 0},                                             // reaching the end is no crossing
  };
  for (const Case& c : cases) {
    platform::gf1::Stepper s{c.value, 10, 100, c.bits};
    s.step(c.increment);
    EXPECT_EQ(s.value, c.expectValue) << int(c.bits) << " " << c.value;
    EXPECT_EQ(s.bits, c.expectBits) << int(c.bits) << " " << c.value;
  }
}

// A voice rendered over a stretch of frames gives, to the last bit, what its frames give one by
// one (the interpolated sample at its gains, then the two moves), and ends in the same state:
// forward, backward and turning loops, a one-shot end mid-stretch, 16-bit data, a still wave, a
// moving ramp (every frame, every 8 or 64 frames, one that stops at its end, one below a side's
// attenuation, one mid-period when the rate changes), steps of several bytes a frame, positions at the top of memory or set
// outside it, and stopped voices.
TEST(Gf1Voice, AStretchIsItsFramesOneByOne) {
  using namespace platform::gf1;
  using namespace platform::gf1::control;
  auto dram = std::make_unique<Dram>();
  uint32_t noise = 1;
  for (int8_t& byte : *dram) byte = int8_t((noise = noise * 1103515245u + 12345u) >> 24);
  struct Case {
    const char* what;
    uint8_t waveBits;
    int32_t start, end, value;  // byte addresses << 9
    uint16_t frequency;
    uint8_t rampBits = kHalted;
    int32_t volume = 0xC80;
    uint8_t pan = 3;
    uint8_t rampRate = 0x05;
    int rampCountdown = 1;
  };
  constexpr int32_t kTop = kPositionMask;
  const Case cases[] = {
      {"forward loop", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x1234},
      {"backward loop", kLoop | kDown, 1000 << 9, 1400 << 9, 1300 << 9, 0x0FFF},
      {"turning loop", kLoop | kBidirectional, 5000 << 9, 5100 << 9, 5000 << 9, 0x3001},
      {"one-shot end", 0, 0, 2000 << 9, 1000 << 9, 0x0800},
      {"one-shot start, downward", kDown, 100 << 9, 2000 << 9, 900 << 9, 0x0800},
      {"16-bit loop", kBit2 | kLoop, 0x40000 << 9, 0x40300 << 9, 0x40010 << 9, 0x0A00},
      {"still wave", kLoop, 1000 << 9, 1400 << 9, 1200 << 9 | 0x155, 0x0001},
      {"already past its end", kLoop, 1000 << 9, 1400 << 9, 1500 << 9, 0x0001},
      {"ramping", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x0C35, kLoop | kBidirectional, 0x700},
      {"ramping down to a stop", kLoop | kDown, 1000 << 9, 1400 << 9, 1300 << 9, 0x0FFF, kDown, 0x600, 3, 0x03},
      {"ramp every 8 frames", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x0C35, kLoop | kBidirectional, 0x700, 3, 0x4F},
      {"ramp every 64 frames, muted left", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x0C35, kLoop, 0xE00, 15, 0xBF},
      {"quiet ramp, panned hard", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x0800, kLoop, 0x100, 14},
      {"fast ramp after a slow one", kLoop, 1000 << 9, 1400 << 9, 1000 << 9, 0x0C35, kLoop, 0x700, 5, 0x3F, 300},
      {"several bytes a frame", kLoop | kBidirectional, 1000 << 9, 9000 << 9, 1000 << 9, 0xFFFF},
      {"top of memory", kLoop, kTop - (300 << 9), kTop, kTop - (10 << 9), 0x0FFF, kHalted, 0xC80, 15},
      {"outside its 29 bits", kLoop, 1000 << 9, 1400 << 9, -(10 << 9), 0x1234},
      {"stopped", kHalted, 0, 0, 3000 << 9 | 0x100, 0x0400},
      {"stopped, one side muted", kHalted, 0, 0, 3000 << 9 | 0x100, 0x0400, kHalted, 0xC80, 15},
  };
  for (const Case& c : cases) {
    Voice voice;
    voice.wave = {c.value, c.start, c.end, c.waveBits};
    voice.volume = {c.volume, 0x400, 0xF00, c.rampBits};
    voice.frequency = c.frequency;
    voice.rampRate = c.rampRate;
    voice.rampCountdown = c.rampCountdown;
    voice.pan = c.pan;
    Voice byFrames = voice;
    const std::size_t stretches[] = {1, 7, 1500, 2000, 492};
    std::vector<float> mix(2 * 4000, 0.0f), expected(2 * 4000, 0.0f);
    std::size_t at = 0;
    for (std::size_t n : stretches) {
      voice.render(*dram, &mix[2 * at], n);
      at += n;
    }
    auto gain = [](int volume, int panIndex) {
      const int attenuation = panAttenuation(panIndex);
      return attenuation < 0 ? 0.0f : volumeGain(volume - attenuation);
    };
    for (std::size_t i = 0; i < at; ++i) {
      const float sample = float(byFrames.interpolatedSample(*dram));
      expected[2 * i] += sample * gain(byFrames.volume.value, byFrames.pan);
      expected[2 * i + 1] += sample * gain(byFrames.volume.value, kPanPositions - 1 - byFrames.pan);
      byFrames.advanceOneFrame();
    }
    const auto differs = std::mismatch(mix.begin(), mix.end(), expected.begin()).first;
    EXPECT_TRUE(differs == mix.end()) << c.what << ": first difference in sample " << (differs - mix.begin());
    EXPECT_EQ(voice.wave.value, byFrames.wave.value) << c.what;
    EXPECT_EQ(voice.wave.bits, byFrames.wave.bits) << c.what;
    EXPECT_EQ(voice.volume.value, byFrames.volume.value) << c.what;
  }
}

TEST_F(Gf1CardTest, SixteenBitVoicesReadWordsFromTheirBank) {
  powerUp();
  // Word address 0x40010 in bank 1 is byte address 0x40000 | 0x10 << 1 = 0x40020.
  poke(0x40020, 0x00);
  poke(0x40021, 0x40);  // 0x4000 = 16384
  poke(0x40022, 0x00);
  poke(0x40023, 0x20);  // 0x2000 = 8192
  startVoice(0, 0x40010, 0x40100, 0x04, 0, 256);  // 16-bit, halfway to the next word
  EXPECT_NEAR(render(1)[0], (16384 + 8192) / 2 / 32768.0 * platform::gf1::volumeGain(0xFFF), 1e-6);
}

// The card takes a word at its ports in one access: it must leave everything as the two byte
// writes would, the low byte latched for a later lone high byte included.
TEST(Gf1CardWordWrites, AWordActsAsItsTwoBytesLowFirst) {
  struct Case {
    const char* what;
    uint8_t selected;  // register selected before the word
    uint16_t offset;   // port of the word
    uint16_t word;
  };
  const Case cases[] = {
      {"a word register through the data port", 0x43, 0x104, 0xBEEF},
      {"a byte register through the data port", 0x44, 0x104, 0x0A5C},
      {"register select, then the data port's low byte", 0x00, 0x103, 0x5A01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::Gf1Driver words(kBase), bytes(kBase);
    for (testing_support::Gf1Driver* d : {&words, &bytes}) {
      d->select(3);
      d->bus.out8(kBase + 0x103, c.selected);
    }
    words.bus.out16(kBase + c.offset, c.word);
    bytes.bus.out8(kBase + c.offset, uint8_t(c.word));
    bytes.bus.out8(kBase + c.offset + 1, uint8_t(c.word >> 8));
    for (testing_support::Gf1Driver* d : {&words, &bytes}) d->bus.out8(kBase + 0x105, 0x12);  // with the latched low byte
    EXPECT_EQ(words.read16(0x43), bytes.read16(0x43));
    EXPECT_EQ(words.read8(0x44), bytes.read8(0x44));
    EXPECT_EQ(words.read16(0x81), bytes.read16(0x81));
  }
}

TEST(Gf1CardPlacement, AnswersOnlyWhereItIsMappedAndEmptyPortsReadFF) {
  platform::PortBus bus;
  EXPECT_EQ(bus.in8(0x220 + 0x105), 0xFF);
  EXPECT_EQ(bus.in8(0x220 + 0x107), 0xFF);
  EXPECT_EQ(bus.in16(0x220 + 0x104), 0xFFFF);
  Gf1Card card;
  card.mapAt(bus, 0x240);
  bus.out8(0x240 + 0x103, 0x8E);
  EXPECT_EQ(bus.in8(0x240 + 0x105), 0xCD);  // 14 active voices after power-on
  bus.out8(0x220 + 0x103, 0x8E);
  EXPECT_EQ(bus.in8(0x220 + 0x105), 0xFF);
}

}  // namespace

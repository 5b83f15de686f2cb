// The exact machine's sound path: card frames resampled to 48 kHz into a 16-bit WAV file,
// the soft limit in front of the conversion, and where the card answers on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/sound_hardware.h"
#include "platform/host/sound/audio_levels.h"
#include "platform/host/sound/wav_sound_output.h"
#include "platform/pc/gf1/gf1_card.h"
#include "tests/support/gf1_driver.h"
#include "tests/support/test_machine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint16_t kBase = 0x230;

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};

Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  Wav w;
  if (b.size() < 44) return w;
  auto u16 = [&](std::size_t at) { return int(b[at] | (b[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
  w.channels = u16(22);
  w.rate = int(u32(24));
  w.bits = u16(34);
  uint32_t bytes = u32(40);
  EXPECT_EQ(bytes + 44, b.size());
  EXPECT_EQ(u32(4) + 8, b.size());
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(int16_t(u16(i)));
  return w;
}

// A card powered up with 20 voices, driven through its ports.
struct CardDriver : testing_support::Gf1Driver {
  CardDriver() : Gf1Driver(kBase) { powerUp(20); }
  // A looping 64-byte sine period at `start` on `voice`.
  void loopSine(uint8_t voice, uint32_t start, uint16_t volume, uint8_t pan, double amplitude = 127) {
    for (int i = 0; i <= 64; ++i) poke(start + i, uint8_t(int8_t(std::lround(amplitude * std::sin(2 * kPi * i / 64)))));
    select(voice);
    write8(0x00, 0x03);
    writeAddress(0x0A, start);
    writeAddress(0x02, start);
    writeAddress(0x04, start + 64);  // the copy of the first byte sits at +64 for interpolation
    write16(0x01, 1024);        // one byte a frame: 30 870 / 64 = 482.3 Hz
    write16(0x09, volume);
    write8(0x0C, pan);
    write8(0x0D, 0x03);
    write8(0x00, 0x08);
  }
};

TEST(SoundOutput, ToneThroughCardAndResamplerArrivesAt48kHzWithItsPitchAndLevel) {
  testing_support::ScratchDirectory dir;
  CardDriver d;
  platform::WavSoundOutput out("tone.wav");
  ASSERT_TRUE(out.ok());
  d.card.setSink(&out);
  d.loopSine(0, 0x1000, 0xDF80, 0);
  d.card.advanceTo(2 * platform::kUnitsPerSecond);
  ASSERT_TRUE(out.finish());

  Wav w = readWav("tone.wav");
  EXPECT_EQ(w.rate, 48000);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.bits, 16);
  std::size_t frames = w.samples.size() / 2;
  EXPECT_NEAR(double(frames), 96000.0, 48.0);  // 2 s, within a millisecond
  // Pitch from the rising zero crossings of the left channel, after the fade-in.
  int crossings = 0;
  double first = -1, last = -1, sumSquares = 0, rightPeak = 0;
  for (std::size_t i = 4800; i < frames; ++i) {
    double a = w.samples[2 * (i - 1)], b = w.samples[2 * i];
    if (a < 0 && b >= 0) {
      double t = double(i - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
    sumSquares += b * b;
    rightPeak = std::max(rightPeak, std::fabs(double(w.samples[2 * i + 1])));
  }
  double hz = (crossings - 1) / ((last - first) / 48000.0);
  EXPECT_NEAR(hz, 30870.0 / 64.0, 0.05);
  double rms = std::sqrt(sumSquares / double(frames - 4800)) / 32767.0;
  double expected = 127.0 / 128.0 * platform::gf1::volumeGain(0xDF8) / std::sqrt(2.0);
  EXPECT_NEAR(20 * std::log10(rms / expected), 0.0, 0.05);
  EXPECT_LT(rightPeak, 2.0);  // hard left: nothing on the right
}

// The card's rate changes with its number of voices: the file keeps to emulated time across
// each change, to within the converter's few frames.
TEST(SoundOutput, FileLengthFollowsEmulatedTimeAcrossRateChanges) {
  testing_support::ScratchDirectory dir;
  platform::WavSoundOutput out("rates.wav");
  std::vector<float> block(2 * 441, 0.25f);
  const double rates[] = {44100.0, 19293.0, 30870.0, 44100.0};
  double seconds = 0;
  for (int change = 0; change < 20; ++change) {
    double rate = rates[change % 4];
    std::size_t frames = std::size_t(rate / 10);  // 100 ms at each rate
    for (std::size_t done = 0; done < frames; done += 441)
      out.writeFrames(block.data(), std::min<std::size_t>(441, frames - done), rate);
    seconds += double(frames) / rate;
  }
  ASSERT_TRUE(out.finish());
  EXPECT_NEAR(out.secondsWritten(), seconds, 0.0005);
}

// A stretch of the sound is the run's own output frames [first, end), cut to the frame: across
// the converter's blocks, at a block's edge, from the very start, and to the drained end.
TEST(SoundOutput, AKeptStretchIsTheWholeOutputCutToTheFrame) {
  struct Captured : platform::ResampledSound {
    std::vector<float> frames;
    void deliver(const float* stereo, std::size_t count) override { frames.insert(frames.end(), stereo, stereo + 2 * count); }
  };
  auto run = [](Captured& out) {
    std::vector<float> block(2 * 300);
    for (int k = 0; k < 200; ++k) {  // a second and a half of a rising tone, in the card's runs
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = float(std::sin(double(k * 300 + int(i / 2)) * double(k) * 1e-4));
      out.writeFrames(block.data(), 300, k < 120 ? 44100.0 : 30870.0);
    }
    out.drain();
  };
  Captured whole;
  run(whole);
  const auto made = int64_t(whole.frames.size() / 2);
  ASSERT_GT(made, 60000);
  struct Case {
    int64_t first, end;
  } cases[] = {{0, 1}, {12345, 54321}, {4096 * 48000 / 44100, 4096 * 48000 / 44100 + 1}, {50000, -1}, {0, -1}};
  for (const Case& c : cases) {
    Captured kept;
    kept.keepOnly(c.first, c.end);
    run(kept);
    int64_t end = c.end < 0 ? made : c.end;
    std::vector<float> expected(whole.frames.begin() + 2 * c.first, whole.frames.begin() + 2 * end);
    EXPECT_EQ(kept.frames, expected) << c.first << ".." << c.end;
  }
}

// The limiter: the input comes out `delay()` frames late and unchanged while it stays below the
// ceiling; a burst far past full scale comes out at or below the ceiling, its gain having come
// down before the burst (no step at its first sample) and recovering slowly after it.
TEST(SoundOutput, LimiterKeepsEverySampleBelowTheCeilingAndQuietSoundUnchanged) {
  constexpr int kRate = 48000;
  platform::Limiter limiter(kRate);
  const std::size_t delay = limiter.delay();
  std::vector<float> in;
  for (int i = 0; i < 9600; ++i) {
    float tone = std::sin(float(i) * 0.05f);
    float level = i >= 4800 && i < 5280 ? 6.0f : 0.5f;  // 10 ms at 6 times full scale
    in.push_back(tone * level);
    in.push_back(-tone * level * 0.5f);
  }
  std::vector<float> out = in;
  // In pieces of awkward sizes, as the converter hands them.
  for (std::size_t at = 0, n = 1; at < out.size() / 2; at += n, n = n * 3 % 997 + 1) {
    limiter.process(out.data() + 2 * at, std::min(n, out.size() / 2 - at));
  }
  float peak = 0;
  for (float s : out) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, platform::kLimiterCeiling);
  EXPECT_LT(limiter.lowestGain(), 0.2f);
  for (std::size_t i = 0; i < 2 * (4800 - delay); ++i) ASSERT_EQ(out[2 * delay + i], in[i]) << "before the burst, " << i;
  // The gain over the left channel's frames [first, first + n): the peaks out against in.
  auto gainAt = [&](std::size_t first, std::size_t n) {
    float a = 0, b = 0;
    for (std::size_t f = first; f < first + n; ++f) {
      a = std::max(a, std::fabs(out[2 * (f + delay)]));
      b = std::max(b, std::fabs(in[2 * f]));
    }
    return a / b;
  };
  // The gain falls over the look-ahead, before the burst: its last frames are lowered already.
  EXPECT_LT(gainAt(4800 - 8, 8), 0.9f);
  EXPECT_GT(gainAt(4800 - 200, 100), 0.999f);
  // 50 ms after the burst the gain is on its way back, not back at once.
  float gainLater = gainAt(5280 + 2400, 200);
  EXPECT_GT(gainLater, 0.3f);
  EXPECT_LT(gainLater, 0.99f);
}

// The conversion of many samples at once gives toPcm16's values one by one: near the halves where
// the rounding turns (in a loud run and in a quiet one), at and beyond the knee, past full scale,
// in runs with and without a loud sample, at lengths that end inside a vector register; its meter
// sees the limited samples.
TEST(SoundOutput, BlockConversionMatchesOneByOne) {
  std::vector<float> in;
  for (int k : {0, 1, 2, 100, 16383, 29000}) {
    for (float sign : {1.0f, -1.0f}) in.push_back(sign * (float(k) + 0.5f) / 32767.0f);
  }
  for (float x : {0.0f, -0.0f, 0.891f, 0.8911f, 0.95f, 1.0f, 1.5f, -3.0f}) in.push_back(x);
  uint32_t noise = 7;
  for (int i = 0; i < 1000; ++i) {  // quiet runs after the loud one
    noise = noise * 1664525u + 1013904223u;
    in.push_back(float(int32_t(noise)) / 2147483648.0f * 0.85f);
  }
  for (std::size_t i = 0; i < 12; ++i) in.push_back(in[i]);  // the halves again, in a quiet run
  for (std::size_t length : {std::size_t(3), std::size_t(255), in.size()}) {
    std::vector<int16_t> out(length);
    platform::LevelMeter meter;
    platform::toPcm16(in.data(), length, out.data(), meter);
    double peak = 0, sumSquares = 0;
    for (std::size_t i = 0; i < length; ++i) {
      ASSERT_EQ(out[i], platform::toPcm16(in[i])) << "sample " << i << " = " << in[i];
      double limited = platform::clampToFullScale(in[i]);
      peak = std::max(peak, std::fabs(limited));
      sumSquares += limited * limited;
    }
    EXPECT_EQ(meter.peak(), peak);
    EXPECT_NEAR(meter.rms(), std::sqrt(sumSquares / double(length)), 1e-12);
    EXPECT_EQ(meter.samples(), length);
  }
}

TEST(SoundOutput, EightFullVoicesOnOneSideAreLimitedNotWrapped) {
  testing_support::ScratchDirectory dir;
  CardDriver d;
  platform::WavSoundOutput out("loud.wav");
  d.card.setSink(&out);
  for (uint8_t v = 0; v < 8; ++v) d.loopSine(v, 0x2000, 0xFFF0, 0);
  d.card.advanceTo(platform::kUnitsPerSecond / 4);
  ASSERT_TRUE(out.finish());
  Wav w = readWav("loud.wav");
  // Wrap-around would flip the sign of the crest: every crest of the sine stays on its side.
  std::size_t frames = w.samples.size() / 2;
  int flips = 0;
  for (std::size_t i = 2400; i + 1 < frames; ++i) {
    int a = w.samples[2 * i], b = w.samples[2 * i + 2];
    if ((a > 25000 && b < -25000) || (a < -25000 && b > 25000)) ++flips;
  }
  EXPECT_EQ(flips, 0);
  EXPECT_GT(out.levels().peak(), 0.85);
  EXPECT_LE(out.levels().peak(), platform::kLimiterCeiling);
}

// Placement on a machine: answers at every base by default, at one with a port, nowhere
// without a card; where no card sits the ports read 0xFF.
TEST(SoundOutput, CardPlacementOnTheMachine) {
  struct Case {
    app::CardOptions options;
    std::vector<uint16_t> answering;
  } cases[] = {
      {{}, {0x210, 0x220, 0x230, 0x240, 0x250}},
      {{true, 0x240}, {0x240}},
      {{false, std::nullopt}, {}},
  };
  for (const Case& c : cases) {
    platform::Machine machine({});
    app::SoundHardware sound(machine, c.options);
    for (uint16_t base : platform::Gf1Card::kBases) {
      machine.bus().out8(base + 0x103, 0x8E);
      bool answers = std::find(c.answering.begin(), c.answering.end(), base) != c.answering.end();
      EXPECT_EQ(machine.bus().in8(base + 0x105), answers ? 0xCD : 0xFF) << std::hex << base;
    }
  }
}

}  // namespace

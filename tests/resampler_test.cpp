// The fixed-ratio resampler across a change of the card's rate: the stream so far comes out
// whole before the next one begins, so the time adds up to the frame and a tone runs on
// through the change in phase and level; processSome keeps to the room it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/host/sound/polyphase_converter.h"
#include "platform/host/sound/resampler.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kOutRate = 48000;
constexpr double kHz = 1000, kAmplitude = 0.5;

double tone(double t) { return kAmplitude * std::sin(2 * kPi * kHz * t); }

TEST(Resampler, FixedRatioChangeKeepsTheTimeThePhaseAndTheLevel) {
  platform::Resampler r(platform::Resampler::Quality::Fast, platform::Resampler::Ratio::Fixed);
  std::vector<float> out;
  double ratio = 0;
  // Half a second at `rate`, from `start` on, in blocks of 1000 frames into 300 frames of room.
  auto feed = [&](double rate, double start) {
    std::size_t frames = std::size_t(rate / 2);
    std::vector<float> in(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) in[2 * i] = in[2 * i + 1] = float(tone(start + double(i) / rate));
    ratio = kOutRate / rate;
    float room[2 * 300];
    for (std::size_t at = 0; at < frames;) {
      std::size_t used = 0, made = 0;
      r.processSome(in.data() + 2 * at, std::min<std::size_t>(1000, frames - at), ratio, room, 300, used, made);
      ASSERT_LE(made, 300u);
      ASSERT_TRUE(used > 0 || made > 0);
      out.insert(out.end(), room, room + 2 * made);
      at += used;
    }
  };
  feed(44100, 0.0);  // 14 voices
  feed(30870, 0.5);  // 20 voices
  r.flush(ratio, out);

  ASSERT_EQ(out.size() / 2, std::size_t(kOutRate));
  // Away from the ends and the change (where each stream meets silence), the output is the tone.
  double worst = 0;
  for (std::size_t n = 0; n < out.size() / 2; ++n) {
    double t = double(n) / kOutRate;
    if (t < 0.005 || t > 0.995 || std::fabs(t - 0.5) < 0.005) continue;
    worst = std::max({worst, std::fabs(out[2 * n] - tone(t)), std::fabs(out[2 * n + 1] - tone(t))});
  }
  EXPECT_LT(worst, 1e-4);  // a frame early or late would be 0.065
}

}  // namespace

namespace {

// Half a second of a tone at 30 870 Hz through the card's converter to 48 kHz, in blocks of a
// millisecond, as the machine hands them on.
std::vector<float> convertTone(double hz) {
  platform::PolyphaseConverter c(1600, 1029);
  constexpr std::size_t kFrames = 15435, kBlock = 31;
  std::vector<float> in(2 * kFrames), out;
  for (std::size_t i = 0; i < kFrames; ++i) in[2 * i] = in[2 * i + 1] = float(kAmplitude * std::sin(2 * kPi * hz * double(i) / 30870));
  float room[2 * 64];
  for (std::size_t at = 0; at < kFrames;) {
    std::size_t used = 0, made = 0;
    c.process(in.data() + 2 * at, std::min(kBlock, kFrames - at), room, 64, used, made);
    out.insert(out.end(), room, room + 2 * made);
    at += used;
  }
  c.finish(out);
  return out;
}

// Flat to 13 kHz, and whatever is not the tone itself (its images above the card's Nyquist
// frequency, a frame out of place) at least 100 dB below the tone that went in, from the
// transition band too. The output is fitted with the tone at its own instants: the filter
// delays nothing.
TEST(PolyphaseConverter, PassesTheCardsBandFlatAndItsImagesFarDown) {
  struct Case {
    double hz;
    bool inPassband;
  };
  for (Case c : {Case{100, true}, Case{1000, true}, Case{9000, true}, Case{13000, true}, Case{14800, false}}) {
    SCOPED_TRACE(c.hz);
    std::vector<float> out = convertTone(c.hz);
    ASSERT_EQ(out.size() / 2, 24000u);
    double dot = 0, norm = 0;
    const std::size_t from = 2400, to = 21600;  // away from the stream's silent ends
    for (std::size_t n = from; n < to; ++n) {
      double ref = std::sin(2 * kPi * c.hz * double(n) / kOutRate);
      dot += out[2 * n] * ref, norm += ref * ref;
    }
    double gain = dot / norm, residual = 0;
    for (std::size_t n = from; n < to; ++n) {
      double e = out[2 * n] - gain * std::sin(2 * kPi * c.hz * double(n) / kOutRate);
      residual += e * e;
    }
    double rest = std::sqrt(residual / double(to - from));
    if (c.inPassband) {
      EXPECT_NEAR(20 * std::log10(gain / kAmplitude), 0.0, 0.1);
    }
    EXPECT_LT(20 * std::log10(rest / (kAmplitude / std::sqrt(2.0))), -100.0);
  }
}

// The vector loops make their frames sixteen at a time and the rest one by one; the portable
// loop makes every frame alone, with the same products in the same order. Fed a millisecond at
// a time into a room of 64 frames, a vector loop starts and stops in the middle of its blocks.
TEST(PolyphaseConverter, VectorAndPortableLoopsGiveTheSameSamples) {
  using Loop = platform::PolyphaseConverter::Loop;
  std::vector<float> in(2 * 4000);
  uint32_t noise = 1;
  for (float& v : in) v = float(int32_t(noise = noise * 1664525u + 1013904223u)) / 4294967296.0f;
  for (platform::PolyphaseConverter::Fraction f : {platform::PolyphaseConverter::Fraction{1600, 1029}, {160, 147}, {10, 7}}) {
    SCOPED_TRACE(f.up);
    auto convert = [&](Loop loop) {
      platform::PolyphaseConverter::useLoop(loop);
      platform::PolyphaseConverter c(f.up, f.down);
      const bool portable = loop == Loop::Portable;
      const std::size_t block = portable ? 4000 : 31, room = portable ? 7000 : 64;
      std::vector<float> made(2 * room), out;
      for (std::size_t at = 0; at < 4000;) {
        std::size_t used = 0, count = 0;
        c.process(in.data() + 2 * at, std::min(block, 4000 - at), made.data(), room, used, count);
        out.insert(out.end(), made.begin(), made.begin() + std::ptrdiff_t(2 * count));
        at += used;
      }
      c.finish(out);
      return out;
    };
    const std::vector<float> portable = convert(Loop::Portable);
    for (Loop loop : {Loop::Widest, Loop::Avx2}) {
      const std::vector<float> vector = convert(loop);
      ASSERT_EQ(vector.size(), portable.size());
      EXPECT_EQ(std::memcmp(vector.data(), portable.data(), portable.size() * sizeof(float)), 0) << int(loop);
    }
    platform::PolyphaseConverter::useLoop(Loop::Widest);
  }
}

TEST(PolyphaseConverter, FindsTheFractionOfTheCardsRates) {
  struct Case {
    double ratio;
    int up, down;
  };
  // 20, 14 and 32 voices to 48 kHz, 20 to 44.1 kHz; a ratio of too many phases gets none.
  for (Case c : {Case{48000 / 30870.0, 1600, 1029}, Case{48000 / 44100.0, 160, 147}, Case{48000 / 19293.75, 2560, 1029},
                 Case{44100 / 30870.0, 10, 7}, Case{48000 / 19293.0, 0, 0}}) {
    platform::PolyphaseConverter::Fraction f = platform::PolyphaseConverter::fractionFor(c.ratio);
    EXPECT_EQ(f.up, c.up) << c.ratio;
    EXPECT_EQ(f.down, c.down) << c.ratio;
  }
}

}  // namespace

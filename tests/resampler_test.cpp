// The fixed-ratio resampler across a change of the card's rate: the stream so far comes out
// whole before the next one begins, so the time adds up to the frame and a tone runs on
// through the change in phase and level; processSome keeps to the room it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The real-time sound path without a device: a producer standing in for the interrupt thread
// and a consumer standing in for the audio callback, interleaved on a simulated clock.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/host/sound/audio_stream.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOutRate = 48000;
constexpr std::size_t kPullFrames = 512;

struct Simulation {
  platform::AudioStream stream{kOutRate, 0.020};
  double cardRate = 30870.0;
  double producerClock = 1.0;   // relative speed of the producer's clock
  double producerPeriod = 0.001;
  bool silent = false;
  bool producing = true;
  double phase = 0;
  double produced = 0;          // card frames owed, fraction carried
  double nextProduce = 0, nextPull = 0, now = 0;
  std::vector<float> output;
  double maxStep = 0;           // the largest jump between two output samples

  // Like the real-time machine, the producer renders up to its next call.
  Simulation() {
    stream.setClock([this] { return platform::EmuTime(now * double(platform::kUnitsPerSecond)); });
  }

  void produce() {
    produced += cardRate * producerPeriod * producerClock;
    std::size_t n = std::size_t(produced);
    produced -= double(n);
    std::vector<float> frames(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      float s = silent ? 0.0f : float(0.5 * std::sin(phase));
      phase += 2 * kPi * 440.0 / cardRate;
      frames[2 * i] = frames[2 * i + 1] = s;
    }
    if (producing) {
      stream.writeFrames(frames.data(), n, cardRate);
      stream.renderedUpTo(platform::EmuTime((now + producerPeriod) * double(platform::kUnitsPerSecond)));
    }
  }
  void pull() {
    std::vector<float> out(2 * kPullFrames);
    stream.pull(out.data(), kPullFrames);
    for (std::size_t i = 0; i < kPullFrames; ++i) {
      if (!output.empty()) maxStep = std::max(maxStep, double(std::fabs(out[2 * i] - output[output.size() - 2])));
      output.push_back(out[2 * i]);
      output.push_back(out[2 * i + 1]);
    }
  }
  void run(double seconds) {
    double end = now + seconds;
    while (now < end) {
      if (nextProduce <= nextPull) {
        now = nextProduce;
        produce();
        nextProduce += producerPeriod;
      } else {
        now = nextPull;
        pull();
        nextPull += double(kPullFrames) / kOutRate;
      }
    }
  }
};

TEST(AudioStream, SteadyProducerKeepsTheRingNearItsTargetWithoutUnderruns) {
  struct Case {
    double clock;
    double period;
  } cases[] = {{1.0, 0.001}, {1.002, 0.001}, {0.998, 0.001}, {1.0, 0.0005}};
  for (const Case& c : cases) {
    Simulation sim;
    sim.producerClock = c.clock;
    sim.producerPeriod = c.period;
    sim.run(20.0);
    platform::AudioStream::Stats s = sim.stream.stats();
    EXPECT_EQ(s.underruns, 0u) << c.clock;
    EXPECT_EQ(s.droppedFrames, 0u);
    EXPECT_NEAR(s.fillSeconds, s.targetSeconds, 0.5 * s.targetSeconds) << c.clock;
    EXPECT_LE(std::fabs(s.correction - 1.0), platform::AudioStream::kMaxCorrection + 1e-12);
    // A 440 Hz sine at half scale: no jump bigger than its steepest step at 48 kHz.
    EXPECT_LT(sim.maxStep, 0.5 * 2 * kPi * 440.0 / kOutRate * 1.5 + 0.002) << c.clock;
  }
}

TEST(AudioStream, EmptyRingPlaysSilenceCountsAnUnderrunAndPrimesAgain) {
  Simulation sim;
  sim.run(1.0);
  sim.producing = false;
  sim.run(0.2);
  EXPECT_GE(sim.stream.stats().underruns, 1u);
  std::size_t quietFrom = sim.output.size() - 2 * 1000;
  for (std::size_t i = quietFrom; i < sim.output.size(); ++i) ASSERT_EQ(sim.output[i], 0.0f);
  uint64_t before = sim.stream.stats().underruns;
  sim.producing = true;
  sim.run(2.0);
  EXPECT_EQ(sim.stream.stats().underruns, before);
  EXPECT_GT(std::fabs(sim.output[sim.output.size() - 100]) + std::fabs(sim.output[sim.output.size() - 60]), 0.0f);
}

// Before the replay starts the timer runs at 18.2 Hz and the (silent) card arrives in 55 ms
// bursts, rendered ahead of the present; when the 1 kHz timer starts, the latency is the
// target's at once.
TEST(AudioStream, LongSilentBurstsThenAFastTimerNeitherUnderrunNorLag) {
  Simulation sim;
  sim.silent = true;
  sim.producerPeriod = 65536.0 / 1193182.0;
  sim.run(3.0);
  EXPECT_EQ(sim.stream.stats().underruns, 0u);
  sim.producerPeriod = 0.001;
  sim.run(0.1);
  sim.silent = false;
  sim.run(2.0);
  platform::AudioStream::Stats s = sim.stream.stats();
  EXPECT_EQ(s.underruns, 0u);
  EXPECT_NEAR(s.fillSeconds, 0.020, 0.006);
}

TEST(AudioStream, FadeOutReachesSilenceWithinFiveMilliseconds) {
  Simulation sim;
  sim.run(1.0);
  std::size_t from = sim.output.size();
  sim.stream.beginFadeOut();
  sim.run(0.05);
  EXPECT_TRUE(sim.stream.fadedOut());
  for (std::size_t i = from + 2 * 241; i < sim.output.size(); ++i) ASSERT_EQ(sim.output[i], 0.0f);
  EXPECT_LT(sim.maxStep, 0.06);
}

}  // namespace

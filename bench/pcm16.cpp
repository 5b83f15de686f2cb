// The conversion of the output to 16 bits with its level meter, per second of 48 kHz stereo: the
// block conversion the WAV writer uses, beside the same work done sample by sample (toPcm16 and
// a plain sum), and the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/host/sound/audio_levels.h"

namespace {

constexpr std::size_t kSamples = 2 * 48000;

// Music at the levels of the show (peaks near -5 dBFS): a few partials under a slow swell.
const std::vector<float>& secondOfSound() {
  static const std::vector<float> samples = [] {
    std::vector<float> s(kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
      double t = double(i / 2) / 48000.0, x = 0;
      for (int k = 1; k <= 5; ++k) x += std::sin(2 * 3.14159265358979 * 196.0 * k * t + double(i % 2)) / k;
      s[i] = float(0.2 * (1.0 + 0.2 * std::sin(2 * 3.14159265358979 * 0.5 * t)) * x);
    }
    return s;
  }();
  return samples;
}

double gNs[2] = {0, 0};  // per second: sample by sample, block

void BM_SampleBySample(benchmark::State& state) {
  const std::vector<float>& in = secondOfSound();
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    double peak = 0, sumSquares = 0;
    for (std::size_t i = 0; i < kSamples; ++i) {
      out[i] = platform::toPcm16(in[i]);
      double limited = platform::clampToFullScale(in[i]);
      peak = std::fmax(peak, std::fabs(limited));
      sumSquares += limited * limited;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(peak + sumSquares);
  }
}
BENCHMARK(BM_SampleBySample)->Unit(benchmark::kMicrosecond);

void BM_Block(benchmark::State& state) {
  const std::vector<float>& in = secondOfSound();
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    platform::LevelMeter meter;
    platform::toPcm16(in.data(), kSamples, out.data(), meter);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(meter.rms());
  }
}
BENCHMARK(BM_Block)->Unit(benchmark::kMicrosecond);

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) gNs[r.benchmark_name().find("Block") != std::string::npos] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gNs[0] > 0 && gNs[1] > 0) {
    std::printf("16-bit conversion and level of a second of 48 kHz stereo: %.0f us sample by sample, %.0f us in blocks: %.1f x as fast\n",
                gNs[0], gNs[1], gNs[0] / gNs[1]);
  }
  benchmark::Shutdown();
  return 0;
}

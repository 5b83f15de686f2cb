// The emulated card's cost: nanoseconds per voice-frame with 20 looping voices (the player's
// setup), with and without a moving volume ramp, and the resampler's cost per output frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/pc/gf1/gf1_card.h"
#include "platform/host/sound/resampler.h"
#include "tests/support/gf1_driver.h"

namespace {

constexpr uint16_t kBase = 0x220;
constexpr int kVoices = 20;
constexpr std::size_t kFrames = 30870;  // one second at 20 voices

struct Driver : testing_support::Gf1Driver {
  Driver() : Gf1Driver(kBase) {}
  // `playing` voices loop (with a moving ramp if `ramping`); the rest of the 20 stay stopped on
  // silent memory, as a stopped voice of the show rests at the end of its sample.
  void setUp(bool ramping, int playing) {
    powerUp(kVoices);
    for (uint32_t a = 0; a < 65536; ++a) poke(a, uint8_t(int8_t(100 * std::sin(a * 0.05))));
    for (int v = 0; v < kVoices; ++v) {
      select(uint8_t(v));
      writeAddress(0x0A, v < playing ? 1000u * v : 0x80000u);
      writeAddress(0x02, 1000u * v);
      writeAddress(0x04, 1000u * v + 30000);
      write16(0x01, uint16_t(300 + 37 * v));
      write16(0x09, 0xD000);
      write8(0x0C, uint8_t(v & 15));
      write8(0x06, 0x01);  // slow: one step a frame for the whole run
      write8(0x07, 0x10);
      write8(0x08, 0xF0);
      write8(0x0D, ramping ? 0x18 : 0x03);  // looping both ways, or stopped
      write8(0x00, v < playing ? 0x08 : 0x03);
      if (v >= playing) write8(0x0D, 0x03);
    }
  }
};

void BM_CardVoiceFrame(benchmark::State& state) {
  Driver d;
  d.setUp(state.range(0) != 0, int(state.range(1)));
  std::vector<float> out(2 * kFrames);
  const std::size_t perCall = std::size_t(state.range(2));
  for (auto _ : state) {
    for (std::size_t at = 0; at < kFrames; at += perCall) d.card.render(&out[2 * at], std::min(perCall, kFrames - at));
    benchmark::DoNotOptimize(out.data());
  }
  double voiceFrames = double(state.iterations()) * kFrames * double(state.range(1));
  state.counters["ns_per_voice_frame"] = benchmark::Counter(voiceFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// ns_per_voice_frame counts the playing voices: with 4 playing, the other 16 add nothing to it
// but the card's own work per frame. The second is rendered at once, or in the 31 frames that
// fall between two interrupts of the show's 1 kHz timer, as the machine renders it.
BENCHMARK(BM_CardVoiceFrame)
    ->Args({0, 20, kFrames})
    ->Args({1, 20, kFrames})
    ->Args({0, 4, kFrames})
    ->Args({0, 20, 31})
    ->Args({1, 20, 31})
    ->ArgNames({"ramping", "playing", "per_call"})
    ->Unit(benchmark::kMillisecond);

void BM_ResampleTo48k(benchmark::State& state) {
  platform::Resampler r(platform::Resampler::Quality(state.range(0)));
  std::vector<float> in(2 * kFrames);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(0.3 * std::sin(double(i) * 0.01));
  std::vector<float> out;
  for (auto _ : state) {
    out.clear();
    r.process(in.data(), kFrames, 48000.0 / 30870.0, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResampleTo48k)->Arg(0)->Arg(1)->ArgName("quality")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

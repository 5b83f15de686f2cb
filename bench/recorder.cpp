// The recorder's and the software window's work per frame: one picture sharp-scaled, the mix
// of two refreshes into one frame at 60 frames per second, and a recorded frame converted to
// YUV 4:2:0 (against the formula in floating point, pixel by pixel, as the yardstick).
#include <benchmark/benchmark.h>

#include <random>

#include "platform/host/picture/picture_mix.h"
#include "app/recorder.h"
#include "platform/host/picture/sharp_scaler.h"
#include "platform/host/picture/yuv_frame.h"
#include "tests/support/yuv_reference.h"

namespace {

platform::RgbFrame randomPicture(int w, int h) {
  std::mt19937 random(1);
  platform::RgbFrame p{w, h, std::vector<uint32_t>(std::size_t(w) * h)};
  for (uint32_t& px : p.pixels) px = random() & 0xFFFFFF;
  return p;
}

void scaleFrame(benchmark::State& state) {
  platform::RgbFrame picture = randomPicture(int(state.range(0)), int(state.range(1)));
  platform::SharpScaler scaler(app::kRecordWidth, app::kRecordHeight);
  if (state.range(2) > 0) scaler = platform::SharpScaler(int(state.range(2)), int(state.range(3)));
  std::vector<uint32_t> out;
  for (auto _ : state) {
    scaler.scale(picture, out);
    benchmark::DoNotOptimize(out.data());
  }
}
// The recorder's size, then a window of 960 x 720 and a full 1920 x 1080 screen drawn in software.
BENCHMARK(scaleFrame)
    ->Args({320, 200, 0, 0})
    ->Args({320, 400, 0, 0})
    ->Args({720, 400, 0, 0})
    ->Args({320, 200, 960, 720})
    ->Args({720, 400, 960, 720})
    ->Args({320, 200, 1440, 1080})
    ->Unit(benchmark::kMicrosecond);

void mixTwoRefreshes(benchmark::State& state) {
  platform::RgbFrame a = randomPicture(320, 200), b = randomPicture(320, 200), out;
  b.pixels[0] ^= 1;
  platform::PictureMix mix;
  for (auto _ : state) {
    mix.add(a, 40000);
    mix.add(b, 25536);
    mix.take(out);
    benchmark::DoNotOptimize(out.pixels.data());
  }
}
BENCHMARK(mixTwoRefreshes)->Unit(benchmark::kMicrosecond);

// A recorded frame to YUV: 0 the recorder's conversion, 1 the formula in floating point.
void yuvFrame(benchmark::State& state) {
  platform::RgbFrame picture = randomPicture(app::kRecordWidth, app::kRecordHeight);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    if (state.range(0) == 0) platform::rgbToYuv420(picture.pixels, picture.width, picture.height, out);
    else testing_support::formulaYuv420(picture.pixels, picture.width, picture.height, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(yuvFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

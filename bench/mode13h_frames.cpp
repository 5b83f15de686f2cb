// The cost of one frame of the point-cloud renderer (rotate, project, erase and plot 3600
// points) and of the dot tunnel (project, advance, erase and plot 4096 dots), without the
// retrace waits, on the exact machine. A refresh lasts 14.27 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/memory.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

// Times two drawing loops, each on a fresh emulated machine that is put into mode 13h with its
// sine table built before timing starts. Both benchmarks keep two dot lists, so that the dots of
// the last frame can be erased after the next frame has been projected. Angles and tunnel state
// carry over between iterations, so successive iterations draw different frames.
struct Machine13h {
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  Machine13h() {
    startResidentMemory();
    setMode13h();
    sineBlock = allocBlock(kSineBlockParagraphs);
    buildSineTable(true);
  }
};

void MorphFrame(benchmark::State& state) {
  Machine13h m;
  std::vector<CloudPoint> source(kCloudPoints), work(kCloudPoints);
  for (int n = 0; n < kCloudPoints; ++n) {
    // A sphere of rings of 48 points: n = 100 is ring 2, step 4, so u is 6 degrees and v is 30.
    double u = (n / 48 + 0.5) / 75 * M_PI, v = (n % 48) / 48.0 * 2 * M_PI;
    source[std::size_t(n)] = {int16_t(1800 * std::sin(u) * std::cos(v)), int16_t(1800 * std::sin(u) * std::sin(v)),
                              int16_t(1800 * std::cos(u))};
  }
  auto lists = std::make_unique<DotList[]>(2);
  DotListPair pair{&lists[0], &lists[1]};
  int16_t distance = 5000;
  uint16_t angle = 0;
  for (auto _ : state) {
    // The rotation works in place, so each frame starts from the unrotated points; otherwise turns
    // and rounding would pile up. The copy is part of the measured time.
    work = source;
    // Stays within 0..16383 (16370 goes to 23), so 16383 - angle below cannot go negative.
    angle = uint16_t((angle + 37) % 16384);
    rotateCloud(work.data(), {angle, uint16_t(angle / 2), uint16_t(16383 - angle)}, sineTable());
    std::swap(pair.current, pair.previous);
    projectCloud(work.data(), distance, *pair.current);
    eraseDots(*pair.previous);
    plotDots(*pair.current);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(MorphFrame)->Unit(benchmark::kMicrosecond);

void TunnelFrame(benchmark::State& state) {
  Machine13h m;
  std::vector<std::unique_ptr<SpiralVariant>> owned;
  SpiralVariant* variants[kSpiralVariants];
  for (SpiralVariant*& v : variants) {
    owned.push_back(std::make_unique<SpiralVariant>());
    v = owned.back().get();
  }
  auto path = std::make_unique<PathTable>();
  buildSpirals(variants, sineTable());
  buildPath(*path, sineTable());
  auto lists = std::make_unique<TunnelList[]>(2);
  // The six pointers are written out, so a change to kSpiralVariants needs a matching change here.
  TunnelState s{{variants[0], variants[1], variants[2], variants[3], variants[4], variants[5]}, path.get(), &lists[0], &lists[1]};
  for (auto _ : state) {
    projectTunnel(s);
    advanceTunnel(s);
    eraseTunnel(s);
    plotTunnel(s, kTunnelGroups);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TunnelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The adapter's picture for each layout the show uses, and a full-screen copy into the window.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "video/screen.h"

namespace {

// Only the render calls are timed: the mode is set and the memory filled once, before the loop.
// setMode takes no machine, so the scope must be in place before it is called.
void renderLayout(benchmark::State& state, void (*setMode)()) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  setMode();
  std::vector<uint8_t> screen(64000);
  // The sum wraps to a byte, so neighbours differ by 7 and rows are shifted: byte 0 holds 0, byte
  // 1 holds 7, and byte 320 holds 2241 mod 256 = 193.
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i * 7 + i / 320);
  pc::vgaWriteBlock(0, screen.data(), screen.size());
  platform::VgaPicture frame;
  int64_t refresh = 0;
  for (auto _ : state) {
    // Each pass asks for the next refresh number, into the same frame object.
    machine.vga().render(frame, refresh++);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
}

void BM_RenderMode13h(benchmark::State& state) { renderLayout(state, &setMode13h); }
void BM_RenderMode0Dh(benchmark::State& state) { renderLayout(state, &setMode0Dh); }
void BM_RenderUnchained400(benchmark::State& state) { renderLayout(state, &setUnchained320x400); }
void BM_RenderText(benchmark::State& state) { renderLayout(state, &setTextMode); }
BENCHMARK(BM_RenderMode13h);
BENCHMARK(BM_RenderMode0Dh);
BENCHMARK(BM_RenderUnchained400);
BENCHMARK(BM_RenderText);

void BM_CopyScreenMode13h(benchmark::State& state) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  setMode13h();
  std::vector<uint8_t> screen(64000, 5);
  // Every pass writes the same 64000 bytes, one 320x200 screen at a byte per pixel.
  for (auto _ : state) pc::vgaWriteBlock(0, screen.data(), screen.size());
}
BENCHMARK(BM_CopyScreenMode13h);

}  // namespace

BENCHMARK_MAIN();

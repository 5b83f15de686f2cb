// The adapter's memory window against plain memory: the byte patterns the scenes make (a dot
// cloud's erase and depth-tested plot in chain-4, a blob's read-increment-write down a column of
// one unchained plane), each timed beside the same pattern on a plain 64 KiB array in the same
// run. x_plain_memory is how many times as long the window takes held across the pattern, as
// the scenes hold it (pc::withVgaWindow); x_plain_memory_single the same with every access on
// its own (pc::vgaRead, pc::vgaWrite); window_us is one pass through the held window.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "video/screen.h"

namespace {

constexpr int kDots = 3600;
constexpr uint32_t kRowBytes = 80;
constexpr int kColumns = 1024;
constexpr int kColumnRows = 12;

std::vector<uint16_t> dotOffsets() {
  std::vector<uint16_t> offsets(kDots);
  uint32_t seed = 12345;
  for (uint16_t& o : offsets) o = uint16_t(((seed = seed * 1103515245u + 12345u) >> 8) % 63999);
  return offsets;
}

// Erase (two bytes a dot), then plot where the new colour is in front.
template <class Read, class Write>
void cloudFrame(const std::vector<uint16_t>& offsets, uint8_t colour, Read read, Write write) {
  for (uint16_t o : offsets) {
    write(o, 0);
    write(uint32_t(o) + 1, 0);
  }
  for (uint16_t o : offsets) {
    if (colour > read(o)) write(o, colour);
  }
}

template <class Read, class Write>
void blobColumns(const std::vector<uint16_t>& offsets, Read read, Write write) {
  for (int c = 0; c < kColumns; ++c) {
    const uint32_t top = offsets[c] % (65536 - kRowBytes * kColumnRows);
    for (int r = 0; r < kColumnRows; ++r) {
      const uint32_t at = top + kRowBytes * uint32_t(r);
      write(at, uint8_t(read(at) + 1));
    }
  }
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs `pattern` once through the window and once on plain memory per iteration.
template <class Pattern>
void compare(benchmark::State& state, bool unchained, Pattern pattern) {
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  if (unchained) {
    setUnchained320x400();
    setPlaneMask(0x04);
    setReadPlane(2);
  } else {
    setMode13h();
  }
  std::vector<uint8_t> plain(65536);
  auto single = [](uint32_t o) { return pc::vgaRead(o); };
  auto singleWrite = [](uint32_t o, uint8_t v) { pc::vgaWrite(o, v); };
  auto memory = [&plain](uint32_t o) { return plain[o & 0xFFFF]; };
  auto memoryWrite = [&plain](uint32_t o, uint8_t v) { plain[o & 0xFFFF] = v; };
  double windowSeconds = 0, singleSeconds = 0, plainSeconds = 0;
  int run = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pc::withVgaWindow([&](auto& window) {
      pattern(run, [&window](uint32_t o) { return window.read(o); }, [&window](uint32_t o, uint8_t v) { window.write(o, v); });
    });
    const auto t1 = std::chrono::steady_clock::now();
    pattern(run, single, singleWrite);
    const auto t2 = std::chrono::steady_clock::now();
    pattern(run, memory, memoryWrite);
    benchmark::DoNotOptimize(plain.data());
    benchmark::ClobberMemory();
    const auto t3 = std::chrono::steady_clock::now();
    windowSeconds += seconds(t1 - t0);
    singleSeconds += seconds(t2 - t1);
    plainSeconds += seconds(t3 - t2);
    ++run;
  }
  state.counters["x_plain_memory"] = windowSeconds / plainSeconds;
  state.counters["x_plain_memory_single"] = singleSeconds / plainSeconds;
  state.counters["window_us"] = 1e6 * windowSeconds / double(state.iterations());
}

void BM_CloudFrameChain4(benchmark::State& state) {
  const std::vector<uint16_t> offsets = dotOffsets();
  compare(state, false,
          [&](int run, auto read, auto write) { cloudFrame(offsets, uint8_t(100 + run % 50), read, write); });
}
BENCHMARK(BM_CloudFrameChain4);

void BM_BlobColumnsUnchained(benchmark::State& state) {
  const std::vector<uint16_t> offsets = dotOffsets();
  compare(state, true, [&](int, auto read, auto write) { blobColumns(offsets, read, write); });
}
BENCHMARK(BM_BlobColumnsUnchained);

}  // namespace

BENCHMARK_MAIN();

// The replay's cost: the music work of one tick (sequencer, ramp-down, voice update) on 8
// busy channels, and modrender's speed with its per-tick trace as a multiple of real time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/port_bus.h"
#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/channel_state.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "player/voice_output.h"
#include "runtime/cues.h"
#include "runtime/memory.h"

namespace {

constexpr uint16_t kPort = 0x220;
constexpr int kChannels = 8;
constexpr int kPatterns = 4;

// An 8-channel module in which every cell of every row plays a note with a pitch or volume
// effect, so each row tick and voice update does all its work.
std::vector<uint8_t> busyModule() {
  std::vector<uint8_t> m(20, 0);
  auto put16 = [&](uint16_t v) {
    m.push_back(uint8_t(v >> 8));
    m.push_back(uint8_t(v));
  };
  for (int i = 0; i < 31; ++i) {
    m.insert(m.end(), 22, 0);
    put16(i < 8 ? 2000 : 0);
    m.push_back(uint8_t(i & 15));
    m.push_back(48);
    put16(i % 2 ? 100 : 0);
    put16(i % 2 ? 800 : 1);
  }
  m.push_back(kPatterns);
  m.push_back(0);
  for (int i = 0; i < 128; ++i) m.push_back(uint8_t(i < kPatterns ? i : 0));
  for (char c : std::string("8CHN")) m.push_back(uint8_t(c));
  std::mt19937 random(7);
  const uint16_t periods[] = {856, 640, 428, 320, 214, 160, 113};
  const uint8_t commands[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0xA, 0x6, 0x5, 0xC, 0x9};
  for (int cell = 0; cell < kPatterns * 64 * kChannels; ++cell) {
    uint8_t sample = uint8_t(1 + random() % 8);
    uint16_t period = periods[random() % 7];
    uint8_t command = commands[random() % 10];
    m.push_back(uint8_t((sample & 0xF0) | (period >> 8)));
    m.push_back(uint8_t(period));
    m.push_back(uint8_t((sample & 15) << 4 | command));
    m.push_back(uint8_t(random() % 256 | 0x11));
  }
  for (int i = 0; i < 8; ++i) {
    for (int n = 0; n < 4000; ++n) m.push_back(uint8_t(n * (i + 3)));
  }
  return m;
}

std::string writeModule() {
  std::string path = std::filesystem::temp_directory_path() / ("tidepool-bench-" + std::to_string(getpid()) + ".mod");
  std::vector<uint8_t> bytes = busyModule();
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A card that takes every access and answers 0: the port traffic costs what a device costs.
class QuietCard : public platform::PortDevice {
 public:
  uint8_t in8(uint16_t) override { return 0; }
  void out8(uint16_t, uint8_t) override {}
  uint16_t in16(uint16_t) override { return 0; }
  void out16(uint16_t, uint16_t) override {}
};

void BM_MusicWorkPerTick8Channels(benchmark::State& state) {
  std::string path = writeModule();
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(path).parent_path());
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  QuietCard card;
  cardPort = kPort;
  machine.bus().map(kPort, kPort + 0x107, &card);
  startResidentMemory();
  startPlayer();
  if (!loadModule(std::filesystem::path(path).filename().c_str())) state.SkipWithError("module did not load");
  for (auto _ : state) {
    runTick();
    rampDownVoices();
    updateVoices();
  }
  state.SetItemsProcessed(state.iterations());
  freeModule();
  std::filesystem::current_path(previous);
  std::remove(path.c_str());
}
BENCHMARK(BM_MusicWorkPerTick8Channels);

// modrender beside this program in the build directory, 10 minutes of emulated time.
void BM_ModrenderTraceSpeed(benchmark::State& state) {
  constexpr double kSeconds = 600;
  std::string path = writeModule();
  std::string tool = std::filesystem::canonical("/proc/self/exe").parent_path() / "modrender";
  std::string command = tool + " " + path + " --seconds " + std::to_string(int(kSeconds)) + " --trace /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("modrender failed");
  }
  state.counters["xRealTime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(path.c_str());
}
BENCHMARK(BM_ModrenderTraceSpeed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

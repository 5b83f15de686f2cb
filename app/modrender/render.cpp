#include "render.h"


#include <array>
#include <chrono>
#include <filesystem>

#include "platform/pc/pc.h"
#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "tick_trace.h"

namespace modrender {

namespace {

constexpr uint32_t kLargestProgramKiB = 1024;  // the machine keeps it below the video memory
constexpr auto kProgressAfter = std::chrono::seconds(1);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// What the watcher of the replay keeps between interrupts. The replay runs inside the timer
// interrupt, so the watcher sits on the timer vector in front of it.
struct Watch {
  std::FILE* trace = nullptr;
  bool stopAtLoop = false;
  bool looped = false;
  uint32_t ticks = 0;
  uint32_t patternLoads = 0;
  std::array<bool, kOrderCount> played{};
  pc::InterruptHandler replay = nullptr;
};
Watch gWatch;

void watchTick() {
  if (song.patternLoads != gWatch.patternLoads) {
    gWatch.patternLoads = song.patternLoads;
    bool& played = gWatch.played[song.playingOrder % kOrderCount];
    if (played && gWatch.stopAtLoop) {
      gWatch.looped = true;
      return;
    }
    played = true;
  }
  if (gWatch.trace) {
    char line[512];
    std::size_t n = formatTickLine(line, sizeof line, platform::currentMachine().now());
    std::fwrite(line, 1, n, gWatch.trace);
  }
}

void watchedTimerInterrupt() {
  uint32_t ticks = song.ticksPlayed;
  gWatch.replay();
  if (song.ticksPlayed != ticks && !gWatch.looped) {
    ++gWatch.ticks;
    watchTick();
  }
}

class Progress {
 public:
  explicit Progress(bool enabled, double total) : enabled_(enabled), total_(total) {}
  ~Progress() {
    if (shown_) std::fputc('\n', stderr);
  }
  void update(double seconds) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - start_ < kProgressAfter || now - last_ < kProgressEvery) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rmodrender: %.1f of %s%.0f s emulated, order %u row %2u", seconds, total_ > 0 ? "" : "at most ",
                 total_ > 0 ? total_ : kLongestDefaultSeconds, unsigned(song.playingOrder), unsigned(song.playingRow));
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  double total_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = start_;
};

}  // namespace

RenderResult renderModule(const RenderOptions& options) {
  RenderResult result;
  std::filesystem::path path(options.modulePath);

  platform::MachineConfig config;
  config.memoryKiB = kLargestProgramKiB;
  config.dataDirectory = path.parent_path().string();
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  cardPort = kCardPort;
  for (RenderOutput* out : options.outputs) out->attach(machine, cardPort);

  // The memory as the show's start-up leaves it: the program at its resident size, best fit.
  startResidentMemory();
  startPlayer();
  std::string name = path.filename().string();
  result.loaded = loadModule(name.c_str());
  result.playerError = playerError;
  if (!result.loaded) return result;

  gWatch = {};
  gWatch.trace = options.trace;
  gWatch.stopAtLoop = options.seconds <= 0;
  startReplay();
  gWatch.replay = pc::getInterruptVector(8);
  pc::setInterruptVector(8, &watchedTimerInterrupt);

  double seconds = options.seconds > 0 ? options.seconds : kLongestDefaultSeconds;
  platform::EmuTime start = machine.now();
  platform::EmuTime end = start + platform::EmuTime(seconds * double(platform::kUnitsPerSecond));
  platform::EmuTime step = platform::pitPeriod(kTimerDivisor);
  Progress progress(options.progress, options.seconds);
  try {
    while (machine.now() < end && !gWatch.looped) {
      machine.runUntil(std::min(end, machine.now() + step));
      progress.update(double(machine.now() - start) / double(platform::kUnitsPerSecond));
    }
  } catch (const platform::RunStopped&) {
    result.stopSignal = platform::Machine::stopSignal();  // the outputs end here, whole
  }
  pc::setInterruptVector(8, gWatch.replay);
  stopReplay();
  freeModule();
  if (options.trace) std::fflush(options.trace);
  for (RenderOutput* out : options.outputs) out->finish(machine, machine.now());

  result.looped = gWatch.looped;
  result.seconds = double(machine.now() - start) / double(platform::kUnitsPerSecond);
  result.ticks = gWatch.ticks;
  return result;
}

}  // namespace modrender

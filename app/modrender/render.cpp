#include "render.h"

#include <array>
#include <filesystem>
#include <memory>

#include "app/run.h"
#include "app/run_files.h"
#include "platform/host/sound/wav_sound_output.h"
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
constexpr double kProgressAfterSeconds = 1;
constexpr int kProgressEverySteps = 100;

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

void showProgress(app::Progress& progress, double seconds, double total) {
  // Looked at every 100 ms of emulated time: the clock and the formatting cost more than the
  // millisecond of sound in between.
  static int steps = 0;
  if (++steps % kProgressEverySteps != 0 || progress.elapsed() < kProgressAfterSeconds) return;
  char text[160];
  std::snprintf(text, sizeof text, "%.1f of %s%.0f s emulated, order %u row %2u", seconds, total > 0 ? "" : "at most ",
                total > 0 ? total : kLongestDefaultSeconds, unsigned(song.playingOrder), unsigned(song.playingRow));
  progress.show(text);
}

// The loudness of the sound a file would hold, with no file.
class LoudnessOnly : public platform::ResampledSound {
 public:
  platform::LoudnessMeter meter{platform::kOutputRate};

 protected:
  void deliver(const float* stereo, std::size_t frames) override { meter.add(stereo, frames); }
};

}  // namespace

RenderResult renderModule(const RenderOptions& options) {
  RenderResult result;
  std::filesystem::path path(options.modulePath);

  app::RunSettings settings;
  settings.machine.memoryKiB = kLargestProgramKiB;
  settings.machine.dataDirectory = path.parent_path().string();
  settings.card.port = kCardPort;
  settings.card.volumePercent = options.volumePercent;
  settings.card.gain = options.gain;
  settings.progress = options.progress;
  app::Run run(settings, options.live);
  app::RunFiles files(run, options.wavPath, {}, options.flac);
  for (platform::SoundSink* sink : options.sinks) run.sound().addSink(sink);
  std::unique_ptr<LoudnessOnly> loudness;
  if (options.measureLoudness) {
    if (files.sound()) {
      files.sound()->wav().measureLoudness();
    } else {
      loudness = std::make_unique<LoudnessOnly>();
      run.sound().addSink(loudness.get());
    }
  }
  if (!run.ready()) {
    result.exitCode = app::kExitFailure;
    return result;
  }
  platform::Machine& machine = run.machine();
  std::string name = path.filename().string();
  double seconds = options.seconds > 0 ? options.seconds : kLongestDefaultSeconds;
  platform::EmuTime start = 0;
  bool replaying = false;
  // The module's upload and its replay, as the show's start-up and scenes run them; the card
  // is in place before the upload, so that it hears the samples arrive.
  int code = run.run([&] {
    // The memory as the show's start-up leaves it: the program at its resident size, best fit.
    cardPort = kCardPort;
    startResidentMemory();
    startPlayer();
    result.loaded = loadModule(name.c_str());
    result.playerError = playerError;
    if (!result.loaded) return;
    gWatch = {};
    gWatch.trace = options.trace;
    gWatch.stopAtLoop = options.seconds <= 0;
    if (options.startOrder >= songLength) {
      result.startBeyondSong = true;
      return;
    }
    startReplay();
    if (options.startOrder > 0) song.orderPosition = uint16_t(options.startOrder);
    replaying = true;
    gWatch.replay = pc::getInterruptVector(8);
    pc::setInterruptVector(8, &watchedTimerInterrupt);
    start = machine.now();
    platform::EmuTime end = start + platform::EmuTime(seconds * double(platform::kUnitsPerSecond));
    platform::EmuTime step = platform::pitPeriod(kTimerDivisor);
    while (machine.now() < end && !gWatch.looped) {
      machine.runUntil(std::min(end, machine.now() + step));
      double played = double(machine.now() - start) / double(platform::kUnitsPerSecond);
      if (options.progress) showProgress(run.progress(), played, options.seconds);
      if (options.afterStep && !options.afterStep(machine, run.sound().card(), played)) {
        result.endedByCaller = true;
        break;
      }
    }
  });
  result.stopSignal = run.stopSignal();  // the outputs end where the signal stopped the render, whole
  if (options.trace) std::fflush(options.trace);
  if (!result.loaded) return result;
  {
    platform::MachineScope scope(machine);
    if (replaying) {
      pc::setInterruptVector(8, gWatch.replay);
      stopReplay();
    }
    freeModule();
  }
  result.looped = gWatch.looped;
  result.seconds = double(machine.now() - start) / double(platform::kUnitsPerSecond);
  result.ticks = gWatch.ticks;
  result.exitCode = run.finish(code);
  if (files.sound() && result.exitCode != app::kExitFailure) result.levels = files.sound()->levelReport();
  if (loudness) loudness->drain();
  if (const platform::LoudnessMeter* meter = loudness ? &loudness->meter : files.sound() ? files.sound()->wav().loudness() : nullptr) {
    result.loudnessLufs = meter->integratedLufs();
    result.truePeakDb = meter->truePeakDb();
  }
  return result;
}

// The loader's refusal in words.
std::string playerErrorText(uint16_t error) {
  switch (error) {
    case playerErrorCode::cannotOpen: return "the player cannot open it";
    case playerErrorCode::notAModule: return "it is shorter than the header of its layout";
    case playerErrorCode::noMemory: return "its patterns and samples do not fit in the player's memory";
    default: return "player error " + std::to_string(error);
  }
}

}  // namespace modrender

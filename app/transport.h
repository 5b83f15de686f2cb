// The transport of a watched show: seek, pause and the position, over the run builder. A seek
// switches the run off and starts a new one with the same port answer and scripted keys, which
// runs as fast as it can to the target refresh and hands over to the pacer there, its sound
// let through from there on with the start point's fade-in; from the target on its pictures
// and sound are those of a run that was never interrupted. Seeks that come while one runs
// replace it. Nothing of this reaches the emulated keyboard.
//
// The machine's thread calls run(); any thread asks for seeks and reads where the show stands.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "app/run_files.h"
#include "app/timeline.h"
#include "platform/host/window/host_pacer.h"

namespace platform {
class AudioStream;
}

namespace app {

class Transport {
 public:
  Transport(const LaunchOptions& options, ProgramEntry entry, Timeline timeline);
  ~Transport();

  // Before run(): the first run, whose files are checked here (false after saying which one
  // cannot be written). It starts at the launcher's start point, if any.
  bool ready();
  // Before run(): the pacer of every run, the device's stream (or null for none) and what
  // every run shows its refreshes to (the window's pictures).
  void attach(platform::HostPacer& pacer, platform::AudioStream* sound, std::vector<platform::FrameListener*> listeners);
  // The machine's thread: the show, run after run, until one ends by itself or the power goes
  // off; gives that run's exit code. Afterwards the first run's files are completed by finish().
  int run();
  int finish(int code);

  // ---- any thread
  // Seeks to a position (since the port answer), clamped to the show; replaces a seek that
  // has not landed yet.
  void seekTo(platform::EmuTime position);
  // From where a pending seek goes, or else from where the show stands.
  void seekBy(platform::EmuTime delta);
  // To the beginning of the scene `step` scenes on from the current one (-1: the one before,
  // or the current one's beginning when it began more than two seconds ago).
  void seekScene(int step);
  bool seeking() const { return seeking_.load(std::memory_order_acquire); }
  // The position of the newest refresh shown (or the pending seek's target).
  platform::EmuTime position() const;
  // The scene a viewer knows it by, "" between scenes.
  std::string scene() const;
  Timeline timeline() const;
  // The first refresh at which the latest seek landed and how often seeks landed (for
  // --verbose and measurements).
  int64_t landedAt() const { return landedAt_.load(std::memory_order_acquire); }
  uint64_t landings() const { return landings_.load(std::memory_order_acquire); }
  // The first run (its machine's clock after the run, for reports).
  Run& firstRun() { return *first_; }

 private:
  class PacedShots;
  class RunMaker;
  struct Leg;
  class PositionWatch;
  class Shown;
  struct Target {
    StartPoint point;
    platform::EmuTime position = -1;  // where it lands, when known in advance
  };
  void prepare(Run& run, const std::optional<Target>& target);
  std::unique_ptr<Leg> startLeg(Run& run, const std::optional<Target>& target);
  void request(Target target);
  int64_t picturesFrom(const Target& target) const;
  void arm(Leg& leg, const Target& target);
  void onStep();
  RunSettings nextRunSettings() const;

  LaunchOptions options_;
  ProgramEntry entry_;
  std::unique_ptr<RunMaker> maker_;
  platform::HostPacer* pacer_ = nullptr;
  platform::AudioStream* sound_ = nullptr;
  std::vector<platform::FrameListener*> listeners_;
  std::unique_ptr<Run> first_;
  std::unique_ptr<RunFiles> files_;
  std::unique_ptr<PacedShots> pacedShots_;
  std::unique_ptr<Leg> firstLeg_;
  Leg* current_ = nullptr;  // machine's thread: the leg that runs
  // Machine's thread: where a window started at a start point ends (--seconds from its first
  // landing), for every run of it; 0: not yet known, or no such end.
  platform::EmuTime endAt_ = 0;

  mutable std::mutex mutex_;  // the fields below
  Timeline timeline_;
  std::optional<Target> pending_;
  std::string scene_;
  uint8_t answer_ = 0;  // the port answer the first run was given

  std::atomic<platform::EmuTime> position_{0};
  std::atomic<platform::EmuTime> answeredAt_{-1};
  std::atomic<bool> seeking_{false};
  std::atomic<int64_t> landedAt_{-1};
  std::atomic<uint64_t> landings_{0};
};

}  // namespace app

// A run in a window: the real-time machine, its demo and interrupt threads, and the SDL main
// thread that owns the window, its events and the presentation.
#include <SDL.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/host/sound/audio_output.h"
#include "app/launcher.h"
#include "platform/host/picture/blended_feed.h"
#include "platform/host/window/host_clock.h"
#include "platform/host/window/host_keys.h"
#include "platform/host/picture/host_screenshot.h"
#include "app/data_directory.h"
#include "platform/host/picture/notice_picture.h"
#include "tools/icon/icon_art.h"
#include "platform/host/window/presenter.h"
#include "app/realtime_machine.h"
#include "platform/host/sound/sound_gate.h"
#include "platform/host/picture/triple_buffer.h"

namespace platform {

namespace {

// How long the window thread waits for the demo thread to unwind after a power-off before it
// ends the process regardless (the whole power-off must stay under 200 ms, and the window
// thread may have been one display frame late to notice it).
constexpr int64_t kUnwindLimitNs = 100 * 1000000LL;
constexpr int64_t kUnwindPollNs = 1000000;
constexpr int kWindowIconSize = 64;  // drawn from the title picture

std::atomic<bool> gPowerSignal{false};

void onPowerSignal(int) { gPowerSignal.store(true); }

void installPowerSignals() {
  struct sigaction action {};
  action.sa_handler = &onPowerSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The demo thread's captures, handed to the window thread. A capture equal to the previous one
// is not handed on: the window has nothing new to draw.
class PictureFeed : public FrameListener {
 public:
  void onCapture(int64_t, const RgbFrame& picture) override {
    if (picture.width == last_.width && picture.height == last_.height && picture.pixels == last_.pixels) return;
    last_ = picture;
    RgbFrame& slot = buffer_.back();
    slot.width = picture.width;
    slot.height = picture.height;
    slot.pixels.assign(picture.pixels.begin(), picture.pixels.end());
    buffer_.publish();
  }
  // Window thread: takes the newest picture; true if it is new.
  bool update() { return buffer_.update(); }
  const RgbFrame& newest() const { return buffer_.front(); }

 private:
  TripleBuffer<RgbFrame> buffer_;
  RgbFrame last_;  // demo thread: the picture handed on last
};

void sleepNs(int64_t ns) {
  timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
  nanosleep(&t, nullptr);
}

// Handles the window's events; false once the machine is to be switched off.
bool handleEvents(RealTimeMachine& machine, Presenter& presenter, const RgbFrame& shown) {
  SDL_Event e;
  bool on = true;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        on = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) on = false;
        presenter.invalidate();
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        presenter.invalidate();
        break;
      case SDL_KEYDOWN: {
        KeyMeaning m = interpretKeyPress(e.key.keysym.sym, e.key.keysym.mod);
        if (m.command == HostCommand::ToggleFullscreen) {
          if (!e.key.repeat) presenter.toggleFullscreen();
        } else if (m.command == HostCommand::SaveScreenshot) {
          if (!e.key.repeat) {
            std::string folder = screenshotFolder();
            std::string name = folder.empty() ? std::string() : saveHostScreenshot(shown, folder);
            if (!name.empty()) name = std::filesystem::absolute(name).lexically_normal().string();
            if (name.empty()) std::fprintf(stderr, "tidepool: could not save a screenshot\n");
            else std::fprintf(stderr, "tidepool: saved %s\n", name.c_str());
          }
        } else if (!m.modifier) {
          machine.noteHostKey();
          if (m.ascii) machine.pressKey(*m.ascii);
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (auto c = interpretText(e.text.text)) machine.pressKey(*c);
        break;
      default:
        break;
    }
  }
  return on && !gPowerSignal.load();
}

void reportInterrupts(const RealTimeMachine& machine) {
  const LatenessHistogram& h = machine.lateness();
  std::fprintf(stderr,
               "tidepool: %lld timer interrupts, lateness p50 %lld us, p99 %lld us, max %lld us; "
               "%lld late wake-ups, %lld calls caught up, %lld dropped; %s priority\n",
               static_cast<long long>(h.count()), static_cast<long long>(h.percentileMicroseconds(0.5)),
               static_cast<long long>(h.percentileMicroseconds(0.99)), static_cast<long long>(h.maxMicroseconds()),
               static_cast<long long>(machine.lateWakeups()), static_cast<long long>(machine.catchUpCalls()),
               static_cast<long long>(machine.droppedCalls()), machine.realTimePriority() ? "real-time" : "ordinary");
}

// The window, the machine and its threads, from power-on to power-off; gives the exit code.
int runInWindow(const LaunchOptions& options, ProgramEntry entry) {
  Presenter presenter({options.fullscreen, options.scale, options.verbose});
  if (!presenter.ok()) {
    std::fprintf(stderr, "tidepool: %s (try --headless)\n", presenter.error().c_str());
    return 1;
  }
  presenter.setIcon(icon::drawIcon(kWindowIconSize), kWindowIconSize);
  RealTimeMachine machine(options.machine);
  if (!options.machine.tracePath.empty() && !machine.trace().enabled()) {
    std::fprintf(stderr, "tidepool: cannot write the trace file %s\n", options.machine.tracePath.c_str());
    return 1;
  }
  // Sound: the card renders in the interrupt thread into the audio output's ring. Without an
  // audio device the show still runs, silently.
  AudioOutput audio(options.audioLatencyMs);
  audio.setClock([&machine] { return machine.now(); });  // before the device's thread starts
  std::string audioError;
  bool audioOn = options.card.present && audio.open(audioError);
  if (options.card.present && !audioOn) std::fprintf(stderr, "tidepool: no sound: %s\n", audioError.c_str());
  if (audioOn && options.verbose) std::fprintf(stderr, "tidepool: %s\n", audio.describe().c_str());
  // Started part-way, the sound of the fast-forward is dropped (platform/realtime/sound_gate.h).
  SoundGate gate(audio.sink(), [&machine] { return !machine.fastForwarding(); });
  SoundHardware sound(machine, options.card,
                      {audioOn ? &gate : nullptr,
                       [&machine](uint16_t first, uint16_t last, PortDevice* d) { machine.mapShared(first, last, d); }});
  if (!sound.ok()) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    return 1;
  }
  PictureFeed feed;
  BlendedFeed blended;
  bool blend = options.blend && displayNeedsBlending(presenter.displayHz());
  if (options.verbose) std::fprintf(stderr, "tidepool: refreshes %s\n", blend ? "blended into host frames" : "shown as they come");
  ScreenshotWriter screenshots(options.screenshots);
  if (blend) machine.addFrameListener(&blended);
  else machine.addFrameListener(&feed);
  machine.addFrameListener(&screenshots);
  MachineScope scope(machine);
  SDL_StartTextInput();
  if (gPowerSignal.load()) return 0;  // switched off while the window was still opening

  if (options.startPoint) machine.fastForwardTo(*options.startPoint, options.verbose);
  machine.start();
  int code = 0;
  std::atomic<bool> finished{false};
  std::thread demo([&] {
    code = machine.runProgram(entry);
    finished.store(true, std::memory_order_release);
  });

  // The picture shown; the feed's slot changes with each update. While the machine runs ahead
  // to the start point, a note stands in for the blur of its frames.
  const RgbFrame seeking = noticePicture("seeking...");
  bool seekingShown = false;
  auto shown = [&]() -> const RgbFrame& { return blend ? blended.newest() : feed.newest(); };
  while (!finished.load(std::memory_order_acquire)) {
    if (presenter.waitForFrame()) {
      bool changed = blend ? blended.update() : feed.update();
      if (machine.fastForwarding()) {
        presenter.present(seeking, !seekingShown);
        seekingShown = true;
      } else {
        presenter.present(shown(), changed || seekingShown);
        seekingShown = false;
      }
    }
    if (!handleEvents(machine, presenter, shown())) break;
  }

  audio.beginFadeOut();
  machine.powerOff();
  int64_t limit = monotonicNanoseconds() + kUnwindLimitNs;
  while (!finished.load(std::memory_order_acquire) && monotonicNanoseconds() < limit) sleepNs(kUnwindPollNs);
  if (!finished.load(std::memory_order_acquire)) {
    // The program computes without ever reaching a wait: switch off regardless.
    machine.trace().flush();
    std::fflush(stdout);
    _exit(0);
  }
  demo.join();
  machine.stopInterrupts();
  if (!sound.finish(machine.now())) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    if (code == 0) code = 1;
  }
  audio.close();
  if (audioOn && options.verbose) std::fprintf(stderr, "tidepool: %s\n", audio.describeStatistics().c_str());
  screenshots.reportMissing();
  if (options.verbose) reportInterrupts(machine);
  return code;
}

}  // namespace

int runWindowed(const LaunchOptions& options, ProgramEntry entry) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a GPU, Mesa's software rasteriser starts a thread per core as the renderer is
  // tried, only for the window to draw in software instead: one is enough. A GPU driver
  // ignores this.
  setenv("LP_NUM_THREADS", "0", 0);
  installPowerSignals();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "tidepool: cannot start the window system: %s (try --headless)\n", SDL_GetError());
    return 1;
  }
  // Without a display SDL falls back to drivers that show nothing; only a user who asked for
  // one by name gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  int code = 1;
  if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "tidepool: no display to open a window on (try --headless)\n");
  } else {
    code = runInWindow(options, entry);
  }
  SDL_Quit();
  return code;
}

}  // namespace platform

// A run in a window: the exact machine in a thread of its own, paced by the sound device's
// clock, and the SDL main thread that owns the window, its events and the presentation. The two
// only exchange data: pictures through the feeds, sound through the audio stream's ring, keys
// and the power-off through the pacer.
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

#include "app/launcher.h"
#include "app/remembered_settings.h"
#include "app/run_files.h"
#include "platform/host/picture/blended_feed.h"
#include "platform/host/picture/host_screenshot.h"
#include "platform/host/sound/audio_output.h"
#include "platform/host/sound/sound_gate.h"
#include "platform/host/window/display_identity.h"
#include "platform/host/window/host_clock.h"
#include "platform/host/window/host_keys.h"
#include "platform/host/window/host_pacer.h"
#include "app/data_directory.h"
#include "platform/host/picture/notice_picture.h"
#include "platform/host/picture/program_icon.h"
#include "platform/host/window/presenter.h"

namespace app {

using namespace platform;

namespace {

// How long the window thread waits for the machine's thread to unwind after a power-off before
// it ends the process regardless (the whole power-off must stay under 200 ms, and the window
// thread may have been one display frame late to notice it).
constexpr int64_t kUnwindLimitNs = 100 * 1000000LL;
constexpr int64_t kUnwindPollNs = 1000000;
// Without a sound device the machine keeps this far ahead of the monotonic clock.
constexpr EmuTime kSilentLead = kUnitsPerSecond / 50;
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

void sleepNs(int64_t ns) {
  timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
  nanosleep(&t, nullptr);
}

// The machine may run this far ahead of what the device has taken: the latency target less the
// device's own buffer, and never less than one buffer and a little, so that a full buffer is
// always waiting when the device comes for it.
EmuTime soundLead(const AudioOutput& audio) {
  double device = double(audio.deviceFrames()) / 48000.0;
  double lead = std::max(audio.latencyMs() / 1000.0 - device, device + 0.002);
  return EmuTime(lead * double(kUnitsPerSecond));
}

// Handles the window's events; false once the machine is to be switched off.
bool handleEvents(HostPacer& pacer, Presenter& presenter, const RgbFrame& shown) {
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
        } else if (m.command == HostCommand::TogglePause) {
          if (!e.key.repeat) pacer.togglePause();
        } else if (m.command == HostCommand::SaveScreenshot) {
          if (!e.key.repeat) {
            std::string folder = screenshotFolder();
            std::string name = folder.empty() ? std::string() : saveHostScreenshot(shown, folder);
            if (!name.empty()) name = std::filesystem::absolute(name).lexically_normal().string();
            if (name.empty()) std::fprintf(stderr, "tidepool: could not save a screenshot\n");
            else std::fprintf(stderr, "tidepool: saved %s\n", name.c_str());
          }
        } else if (!m.modifier) {
          pacer.noteHostKey();
          if (m.ascii) pacer.pressKey(*m.ascii);
        }
        break;
      }
      case SDL_TEXTINPUT:
        if (auto c = interpretText(e.text.text)) pacer.pressKey(*c);
        break;
      default:
        break;
    }
  }
  return on && !gPowerSignal.load();
}

// The machine's thread: the program, then (after a fatal message) the screen it left, kept
// refreshed until a key or the power-off. Gives the exit code.
int runMachine(Run& run, HostPacer& pacer, ProgramEntry entry) {
  nameThread("tidepool-pc");
  int code = run.run(entry);
  if (code != 0 && !pacer.poweredOff()) {
    uint32_t seen = pacer.hostKeys();
    run.idleUntil([&] { return pacer.hostKeys() != seen; });
  }
  return code;
}

// The sound device, if there is one to open: without it the show still runs, silently, on the
// monotonic clock.
bool openSound(const LaunchOptions& options, AudioOutput& audio) {
  if (!options.card.present) return false;
  std::string error;
  audio.choose(options.audioDriver, options.audioDevice);
  bool opened = audio.open(error);
  if (!audio.note().empty()) std::fprintf(stderr, "tidepool: %s\n", audio.note().c_str());
  if (!opened) {
    std::fprintf(stderr, "tidepool: no sound: %s\n", error.c_str());
    return false;
  }
  if (options.verbose) std::fprintf(stderr, "tidepool: %s\n", audio.describe().c_str());
  return true;
}

// The refreshes as the window shows them: each as it comes, or blended into host frames on a
// display that is not at 70 Hz.
struct WindowFeed {
  PictureFeed feed;
  BlendedFeed blended;
  bool blend = false;
  bool update() { return blend ? blended.update() : feed.update(); }
  const RgbFrame& newest() { return blend ? blended.newest() : feed.newest(); }
  FrameListener* listener() { return blend ? static_cast<FrameListener*>(&blended) : &feed; }
};

// The window thread's loop until the machine's thread has finished or the window is to be
// switched off. While the machine runs ahead to the start point, a note stands in for the blur
// of its frames.
void presentUntilFinished(Presenter& presenter, HostPacer& pacer, WindowFeed& pictures, const std::atomic<bool>& finished) {
  const RgbFrame seeking = noticePicture("seeking...");
  bool seekingShown = false;
  while (!finished.load(std::memory_order_acquire)) {
    if (presenter.waitForFrame()) {
      bool changed = pictures.update();
      if (!pacer.paced()) {
        presenter.present(seeking, !seekingShown);
        seekingShown = true;
      } else {
        presenter.present(pictures.newest(), changed || seekingShown);
        seekingShown = false;
      }
    }
    if (!handleEvents(pacer, presenter, pictures.newest())) break;
  }
}

// Waits for the machine's thread to unwind after the power-off; a program that computes
// without ever reaching a wait is switched off regardless.
void awaitUnwind(Run& run, const std::atomic<bool>& finished) {
  int64_t limit = monotonicNanoseconds() + kUnwindLimitNs;
  while (!finished.load(std::memory_order_acquire) && monotonicNanoseconds() < limit) sleepNs(kUnwindPollNs);
  if (finished.load(std::memory_order_acquire)) return;
  run.log().flush();
  std::fflush(stdout);
  _exit(0);
}

// The window, the machine and its thread, from power-on to power-off; gives the exit code.
int runInWindow(const LaunchOptions& options, ProgramEntry entry) {
  // The files are checked before a window opens.
  Run run(runSettings(options));
  RunFiles files(run, options.wavPath, options.screenshots);
  if (!run.ready()) return kExitFailure;
  Presenter presenter({options.fullscreen, options.scale, options.windowSize.width, options.windowSize.height,
                       options.verbose});
  if (!presenter.ok()) {
    std::fprintf(stderr, "tidepool: %s (try --headless)\n", presenter.error().c_str());
    return kExitFailure;
  }
  WindowAtClose window{options.fullscreen, {}, {}, options.card.volumePercent};
  presenter.windowedSize(window.opened.width, window.opened.height);
  presenter.setIcon(platform::drawIcon(kWindowIconSize), kWindowIconSize);
  AudioOutput audio(options.audioLatencyMs);
  bool audioOn = openSound(options, audio);
  HostPacer pacer(audioOn ? &audio.stream() : nullptr, audioOn ? soundLead(audio) : kSilentLead);
  // Started part-way, the machine runs unpaced up to the point, and its sound meanwhile is
  // dropped (platform/host/sound/sound_gate.h).
  SoundGate gate(audio.stream(), [&pacer] { return pacer.paced(); });
  if (audioOn) run.sound().addSink(&gate);
  Machine& machine = run.machine();
  machine.setPacer(&pacer);
  if (options.startPoint) {
    pacer.runUnpaced();
    run.whenReached(*options.startPoint, [&machine, &pacer, verbose = options.verbose] {
      pacer.beginPacing();
      if (verbose) {
        std::fprintf(stderr, "tidepool: real time from %.3f s (refresh %lld)\n",
                     double(toMicroseconds(machine.now())) / 1e6, static_cast<long long>(machine.refresh()));
      }
    });
  }
  WindowFeed pictures;
  pictures.blend = options.blend && displayNeedsBlending(presenter.displayHz());
  if (options.verbose) {
    std::fprintf(stderr, "tidepool: refreshes %s\n", pictures.blend ? "blended into host frames" : "shown as they come");
  }
  run.addFrameListener(pictures.listener());
  SDL_StartTextInput();
  if (gPowerSignal.load()) return 0;  // switched off while the window was still opening

  int code = 0;
  std::atomic<bool> finished{false};
  std::thread thread([&] {
    code = runMachine(run, pacer, entry);
    finished.store(true, std::memory_order_release);
  });
  presentUntilFinished(presenter, pacer, pictures, finished);
  window.fullscreen = presenter.fullscreen();
  presenter.windowedSize(window.windowed.width, window.windowed.height);
  audio.beginFadeOut();
  pacer.powerOff();
  // While the machine unwinds, and before a machine that does not is cut short.
  rememberSettings(options, window);
  awaitUnwind(run, finished);
  thread.join();
  run.sound().finish(machine.now());  // while the device is open; finish() says if a file failed
  audio.close();
  if (options.verbose) {
    if (audioOn) std::fprintf(stderr, "tidepool: %s\n", audio.describeStatistics().c_str());
    std::fprintf(stderr, "tidepool: the machine slept %llu times in %.1f s of emulated time\n",
                 static_cast<unsigned long long>(pacer.sleeps()), double(toMicroseconds(machine.now())) / 1e6);
  }
  return run.finish(code);
}

}  // namespace

int runWindowed(const LaunchOptions& options, ProgramEntry entry) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a GPU, Mesa's software rasteriser starts a thread per core as the renderer is
  // tried, only for the window to draw in software instead: one is enough. A GPU driver
  // ignores this.
  setenv("LP_NUM_THREADS", "0", 0);
  installPowerSignals();
  useDesktopIdentity(TIDEPOOL_APP_ID);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "tidepool: cannot start the window system: %s (try --headless)\n", SDL_GetError());
    return kExitFailure;
  }
  // Without a display SDL falls back to drivers that show nothing; only a user who asked for
  // one by name gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  int code = kExitFailure;
  if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "tidepool: no display to open a window on (try --headless)\n");
  } else {
    code = runInWindow(options, entry);
  }
  SDL_Quit();
  return code;
}

}  // namespace app

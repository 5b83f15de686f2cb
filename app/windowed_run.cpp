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
#include <optional>
#include <thread>

#include "app/launcher.h"
#include "app/remembered_settings.h"
#include "app/run_files.h"
#include "app/timeline.h"
#include "app/transport.h"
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
#include "platform/host/window/transport_bar.h"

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

void sleepNs(int64_t ns) {
  timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
  nanosleep(&t, nullptr);
}

// The machine may run this far ahead of what the device has taken: the latency target less the
// device's own buffer, and never less than one buffer and a little beyond what the converter
// holds back, so that a full buffer is always waiting when the device comes for it.
EmuTime soundLead(const AudioOutput& audio) {
  double device = double(audio.deviceFrames()) / 48000.0;
  double lead = std::max(audio.latencyMs() / 1000.0 - device, device + AudioStream::kConverterHoldSeconds + 0.002);
  return EmuTime(lead * double(kUnitsPerSecond));
}

// How long the bar stays after the last seek, volume change or mouse move, and how long it
// then takes to fade; while paused or seeking it stays.
constexpr int64_t kBarShownNs = 2000 * 1000000LL;
constexpr int64_t kBarFadeNs = 300 * 1000000LL;
constexpr EmuTime kSeekStep = 5 * kUnitsPerSecond;
constexpr EmuTime kFarSeekStep = 30 * kUnitsPerSecond;
constexpr int kVolumeStep = 10;  // percent of the device's gain
constexpr int kFullVolume = kFullWindowVolumePercent;

// The window's side of the transport: the keys and the mouse, the bar and when it shows, the
// volume and the pause.
struct WindowTransport {
  WindowTransport(Transport& t, HostPacer& p, AudioStream* s) : transport(t), pacer(p), sound(s) {}
  Transport& transport;
  HostPacer& pacer;
  AudioStream* sound;  // null without a device
  int volume = kFullVolume;
  bool muted = false;
  int64_t activeNs = 0;  // the last seek, volume change, pause or mouse move
  bool dragging = false;
  Rect barShownAt;       // where the bar was drawn last, and what it showed
  BarView barShown;

  void wake() { activeNs = monotonicNanoseconds(); }
  void applyGain() {
    if (sound) sound->setGain(muted ? 0.0f : float(volume) / float(kFullVolume));
  }
  void command(HostCommand c) {
    switch (c) {
      case HostCommand::TogglePause:
        pacer.togglePause();
        if (sound) sound->hold(pacer.paused());
        break;
      case HostCommand::SeekBack: transport.seekBy(-kSeekStep); break;
      case HostCommand::SeekForward: transport.seekBy(kSeekStep); break;
      case HostCommand::SeekBackFar: transport.seekBy(-kFarSeekStep); break;
      case HostCommand::SeekForwardFar: transport.seekBy(kFarSeekStep); break;
      case HostCommand::PreviousScene: transport.seekScene(-1); break;
      case HostCommand::NextScene: transport.seekScene(1); break;
      case HostCommand::SeekStart: transport.seekTo(0); break;
      case HostCommand::VolumeUp:
      case HostCommand::VolumeDown:
        volume = std::clamp(volume + (c == HostCommand::VolumeUp ? kVolumeStep : -kVolumeStep), 0, kFullVolume);
        muted = false;
        applyGain();
        break;
      case HostCommand::ToggleMute:
        muted = !muted;
        applyGain();
        break;
      default: return;
    }
    wake();
  }
  double opacity() const {
    if (pacer.paused() || !pacer.paced()) return 1.0;
    int64_t since = monotonicNanoseconds() - activeNs;
    if (activeNs == 0 || since >= kBarShownNs + kBarFadeNs) return 0.0;
    if (since <= kBarShownNs) return 1.0;
    return 1.0 - double(since - kBarShownNs) / double(kBarFadeNs);
  }
  BarView view() const {
    auto seconds = [](EmuTime e) { return double(e) / double(kUnitsPerSecond); };
    BarView v;
    Timeline t = transport.timeline();
    v.position = seconds(transport.position());
    v.length = seconds(t.length);
    for (const SceneMark& m : t.scenes) v.marks.push_back({m.name, seconds(m.position)});
    v.scene = transport.scene();
    v.paused = pacer.paused();
    v.seeking = !pacer.paced();
    v.volumePercent = volume;
    v.muted = muted;
    v.opacity = opacity();
    return v;
  }
  // A click on the bar seeks there, and a drag that began on it follows the mouse.
  void mouse(int x, int y, bool pressed) {
    bool shown = opacity() > 0;
    wake();
    if (!pressed || !shown) {
      dragging = false;
      return;
    }
    std::optional<double> at = barPositionAt(barShown, barShownAt, x, y);
    if (!at && dragging) at = barPositionAt(barShown, barShownAt, x, barShownAt.y);
    if (!at) return;
    dragging = true;
    transport.seekTo(EmuTime(*at * double(kUnitsPerSecond)));
  }
};

// Handles the window's events; false once the machine is to be switched off.
bool handleEvents(HostPacer& pacer, Presenter& presenter, const RgbFrame& shown, WindowTransport& controls) {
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
      case SDL_MOUSEMOTION:
        if (controls.dragging && (e.motion.state & SDL_BUTTON_LMASK)) controls.mouse(e.motion.x, e.motion.y, true);
        else controls.wake();
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) controls.mouse(e.button.x, e.button.y, e.type == SDL_MOUSEBUTTONDOWN);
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
        } else if (m.command != HostCommand::None) {
          // Held, a seek or volume key repeats (each seek replaces the one before it that has
          // not landed); the pause and the mute do not.
          bool repeats = m.command != HostCommand::TogglePause && m.command != HostCommand::ToggleMute;
          if (!e.key.repeat || repeats) controls.command(m.command);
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
  return on && !stopSignalPending();
}

// Between the long steps of a frame that is slow to make (a display much larger than the
// picture, a machine much slower than the show's): whether the window has been closed since its
// events were handled, leaving every other event for handleEvents. SDL queues a quit when the
// last window closes.
bool closedWhile(int64_t stepStartNs, const Presenter& presenter) {
  if (monotonicNanoseconds() - stepStartNs < 1000000000LL / presenter.displayHz() / 4) return false;
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0 || stopSignalPending();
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
// switched off. While a run goes ahead to its target the window keeps the last picture it
// showed (before any, a note) with the bar saying "seeking...", instead of the blur of the
// frames flying past. The bar is drawn over the picture, never into it.
void presentUntilFinished(Presenter& presenter, HostPacer& pacer, WindowFeed& pictures, WindowTransport& controls,
                          const std::atomic<bool>& finished) {
  const RgbFrame seeking = noticePicture("seeking...");
  bool shownAny = false, noticeShown = false, barShown = false;
  Overlay bar;
  std::vector<uint32_t> painted;
  while (!finished.load(std::memory_order_acquire)) {
    presenter.waitForFrame();
    // The events that came while it waited, before the frame is drawn: a close or a key takes
    // effect now, not a drawing later (`newest()` is still the picture on the screen).
    if (!handleEvents(pacer, presenter, pictures.newest(), controls)) break;
    bool paced = pacer.paced();
    int64_t stepNs = monotonicNanoseconds();
    bool changed = paced && pictures.update();
    if (closedWhile(stepNs, presenter)) break;
    const RgbFrame* picture = &pictures.newest();
    if (!paced && !shownAny) {
      changed = !noticeShown;
      picture = &seeking;
      noticeShown = true;
    } else if (paced) {
      changed = changed || noticeShown;
      noticeShown = false;
      shownAny = shownAny || picture->complete();
    }
    // The bar's view (the timeline and its names) is gathered only while the bar shows.
    double opacity = controls.opacity();
    BarView view;
    if (opacity > 0) view = controls.view();
    view.opacity = opacity;
    bool overlayChanged = barShown && view.opacity <= 0;  // a bar that goes away
    if (view.opacity > 0) {
      // Drawn again only when what it says or where it goes has changed: a paused window
      // with the bar on it does no work at all.
      Rect place = barPlace(presenter.picturePlace(picture->width, picture->height));
      if (!barShown || place != bar.place || !(view == controls.barShown)) {
        paintBar(view, place, painted);
        overlayChanged = !barShown || place != bar.place || painted != bar.argb;
        if (overlayChanged) {
          bar.place = place;
          bar.argb.swap(painted);
        }
      }
      controls.barShownAt = place;
      controls.barShown = view;
    }
    barShown = view.opacity > 0;
    stepNs = monotonicNanoseconds();
    presenter.present(*picture, changed, barShown ? &bar : nullptr, overlayChanged);
    if (closedWhile(stepNs, presenter)) break;
  }
}

// Waits for the machine's thread to unwind after the power-off and joins it; a program that
// computes without ever reaching a wait is switched off regardless. The thread is let go
// before the process ends: it may finish between the last look and the end, and a finished
// thread nobody joined or let go is a leak to the thread checker. The settings are written
// (`remembering`) before a cut-short process ends.
void awaitUnwind(Run& run, std::thread& thread, const std::atomic<bool>& finished, std::jthread& remembering) {
  int64_t limit = monotonicNanoseconds() + kUnwindLimitNs;
  while (!finished.load(std::memory_order_acquire) && monotonicNanoseconds() < limit) sleepNs(kUnwindPollNs);
  if (finished.load(std::memory_order_acquire)) {
    thread.join();
    return;
  }
  thread.detach();
  if (remembering.joinable()) remembering.join();
  run.log().flush();
  std::fflush(stdout);
  int signal = stopSignalPending();
  _exit(signal ? kExitSignalBase + signal : 0);
}

// The window, the machine and its thread, from power-on to power-off; gives the exit code.
int runInWindow(const LaunchOptions& options, ProgramEntry entry) {
  // Declared first, so that they end last: after a power-off the device's close (a fade and a
  // drain) and the writing of the settings (to the disk) wait on their own threads while the
  // machine unwinds and the run, its pictures and the window are freed.
  AudioOutput audio(options.audioLatencyMs);
  std::jthread remembering;
  // The files are checked before a window opens.
  Transport transport(options, entry, showTimeline(options.machine.dataDirectory).value_or(Timeline{}));
  if (!transport.ready()) return kExitFailure;
  // Closed as soon as the machine is switched off, while the machine unwinds.
  std::optional<Presenter> screen(std::in_place, WindowOptions{options.fullscreen, options.scale,
                                                               options.windowSize.width, options.windowSize.height,
                                                               options.verbose});
  if (!screen->ok()) {
    std::fprintf(stderr, "tidepool: %s (try --headless)\n", screen->error().c_str());
    return kExitFailure;
  }
  WindowAtClose window{options.fullscreen, {}, {}, options.card.volumePercent, options.windowVolumePercent};
  screen->windowedSize(window.opened.width, window.opened.height);
  screen->setIcon(platform::drawIcon(kWindowIconSize), kWindowIconSize);
  bool audioOn = openSound(options, audio);
  AudioStream* sound = audioOn ? &audio.stream() : nullptr;
  HostPacer pacer(sound, audioOn ? soundLead(audio) : kSilentLead);
  WindowFeed pictures;
  pictures.blend = options.blend && displayNeedsBlending(screen->displayHz());
  if (options.verbose) {
    std::fprintf(stderr, "tidepool: refreshes %s\n", pictures.blend ? "blended into host frames" : "shown as they come");
  }
  // A run that starts part-way (a start point, a seek) goes unpaced up to there, its sound
  // meanwhile dropped (platform/host/sound/sound_gate.h).
  transport.attach(pacer, sound, {pictures.listener()});
  WindowTransport controls(transport, pacer, sound);
  controls.volume = std::clamp(options.windowVolumePercent, 0, kFullVolume);
  controls.applyGain();
  SDL_StartTextInput();
  // Switched off while the window was still opening.
  if (int signal = stopSignalPending()) return kExitSignalBase + signal;

  int code = 0;
  std::atomic<bool> finished{false};
  std::thread thread([&] {
    nameThread("tidepool-pc");
    code = transport.run();
    finished.store(true, std::memory_order_release);
  });
  presentUntilFinished(*screen, pacer, pictures, controls, finished);
  window.fullscreen = screen->fullscreen();
  screen->windowedSize(window.windowed.width, window.windowed.height);
  window.windowVolumePercent = controls.volume;
  audio.beginClose();
  pacer.powerOff();
  screen.reset();
  remembering = std::jthread([&options, window] { rememberSettings(options, window); });
  awaitUnwind(transport.firstRun(), thread, finished, remembering);
  Machine& machine = transport.firstRun().machine();
  transport.firstRun().sound().finish(machine.now());  // finish() says if a file failed
  if (options.verbose) {
    if (audioOn) std::fprintf(stderr, "tidepool: %s\n", audio.describeStatistics().c_str());
    std::fprintf(stderr, "tidepool: the machine slept %llu times in %.1f s of emulated time\n",
                 static_cast<unsigned long long>(pacer.sleeps()), double(toMicroseconds(machine.now())) / 1e6);
  }
  return transport.finish(code);
}

}  // namespace

int runWindowed(const LaunchOptions& options, ProgramEntry entry) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a GPU, Mesa's software rasteriser starts a thread per core as the renderer is
  // tried, only for the window to draw in software instead: one is enough. A GPU driver
  // ignores this.
  setenv("LP_NUM_THREADS", "0", 0);
  // A signal switches the machine off as closing the window does, and gives its exit code.
  stopRunsOnSignals();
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

// The show in a web page: the same exact machine as --headless, in WebAssembly, paced by the
// page's clock. Its main flow yields to the browser at the pacer's sleep points (an Asyncify
// sleep), so the page draws, plays and takes keys meanwhile. The page (platform/host/web/
// tidepool_page.js) owns the canvas, the audio context and the keyboard; this side only hands
// it pictures and sound, and takes its keys.
//
// Arguments, which the page makes of its URL: --keys STR, --scene NAME, --from-cue N, --fast
// (no pacing at all: the whole show as fast as the page lets it, silently).
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/run.h"
#include "app/start_point.h"
#include "platform/host/web/web_pacer.h"
#include "platform/host/web/web_pictures.h"
#include "platform/host/web/web_sound.h"
#include "platform/pc/machine.h"
#include "shell/entry.h"
#include "shell/scene_sequence.h"

// The page's side, in platform/host/web/tidepool_page.js.
EM_JS(double, pageClockSeconds, (), { return tidepoolHost.clockSeconds(); });
EM_JS(int, pageClockEpoch, (), { return tidepoolHost.clockEpoch(); });
EM_JS(double, pageNowSeconds, (), { return performance.now() / 1000; });
EM_JS(void, pagePlay, (const float* stereo, int frames, double rate), { tidepoolHost.play(stereo, frames, rate); });
EM_JS(void, pageFinished, (int code), { tidepoolHost.finished(code); });
EM_JS(void, pageError, (const char* text), { tidepoolHost.error(UTF8ToString(text)); });

namespace {

using namespace platform;
using app::StartPoint;

// The machine keeps this far ahead of what the page's clock has reached: the sound it has made
// meanwhile is what the audio context has in hand when the page stalls (a garbage collection, a
// timer the browser fires late). The pictures wait for the clock, so the lead only delays what
// a key does.
constexpr EmuTime kLead = kUnitsPerSecond * 15 / 100;
constexpr const char* kTracePath = "/tidepool.trace";
constexpr const char* kModulePath = "/TIDEPOOL.MOD";
// The sound goes to the page in blocks of this many frames (about 66 ms): each block is a node
// of the page's audio graph, so fewer of them cost the page less. The lead covers one.
constexpr std::size_t kSoundBlockFrames = 2048;

class PageHost : public WebHost {
 public:
  double clockSeconds() override { return pageClockSeconds(); }
  uint32_t clockEpoch() override { return uint32_t(pageClockEpoch()); }
  double pageSeconds() override { return pageNowSeconds(); }
  void yield(int ms) override { emscripten_sleep(unsigned(ms)); }
};

struct PageOptions {
  app::RunSettings run;
  std::optional<StartPoint> startPoint;
  bool fast = false;
};

bool parseArguments(int argc, char** argv, PageOptions& o, std::string& error) {
  // The card answers at every base the port question offers, at the host's level, as natively
  // by default.
  o.run.tracePath = kTracePath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--fast") {
      o.fast = true;
      continue;
    }
    if (!value) {
      error = arg + " needs a value";
      return false;
    }
    ++i;
    if (arg == "--keys") {
      o.run.machine.keys = value;
    } else if (arg == "--scene") {
      o.startPoint = app::startAtScene(value);
      if (!o.startPoint) error = "scene takes one of " + app::sceneNames();
    } else if (arg == "--from-cue") {
      char* end = nullptr;
      long cue = std::strtol(value, &end, 10);
      if (*value && !*end && cue >= 1 && cue <= 255) o.startPoint = app::startAtCue(int(cue));
      if (!o.startPoint) error = "from-cue takes a cue from 1 to 255";
    } else {
      error = "unknown parameter " + arg;
    }
    if (!error.empty()) return false;
  }
  return true;
}

// Everything the page's scripts may ask about while the show runs.
struct Show {
  PageHost host;
  std::unique_ptr<WebPacer> pacer;
  std::unique_ptr<WebSound> sound;
  std::unique_ptr<app::Run> run;
  Machine* machine = nullptr;
  WebPictures pictures;
  bool fast = false;
  bool seeking = false;  // running ahead to the start point
  int scene = -1;        // in kSceneSequence; its size once the last has ended
  std::string soundHash;
};

Show gShow;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void tp_press_key(int ascii) {
  if (gShow.pacer && ascii > 0 && ascii < 256) gShow.pacer->pressKey(uint8_t(ascii));
}
EMSCRIPTEN_KEEPALIVE double tp_refresh() { return gShow.machine ? double(gShow.machine->refresh()) : 0; }
EMSCRIPTEN_KEEPALIVE double tp_emulated_ms() {
  return gShow.machine ? double(toMicroseconds(gShow.machine->now())) / 1000.0 : 0;
}

// The picture of a display frame at the page's time `pageSeconds` (the refresh the host's
// clock stands at then, mixed with the ones since the frame before when `blend`; while the
// machine is not paced, the newest): its serial number, then its size and RGBA bytes.
EMSCRIPTEN_KEEPALIVE double tp_picture_serial(double pageSeconds, int blend) {
  std::optional<EmuTime> host = gShow.pacer ? gShow.pacer->hostAt(pageSeconds) : std::nullopt;
  gShow.pictures.showUpTo(host ? *host / kRefreshPeriod : INT64_MAX, host && blend);
  return double(gShow.pictures.serial());
}
EMSCRIPTEN_KEEPALIVE double tp_shown_refresh() { return double(gShow.pictures.shownRefresh()); }
// The picture shown, at 4:3 as the window's Ctrl+F5 saves it.
EMSCRIPTEN_KEEPALIVE int tp_screenshot_width() { return gShow.pictures.screenshot().width; }
EMSCRIPTEN_KEEPALIVE int tp_screenshot_height() { return gShow.pictures.screenshot().height; }
EMSCRIPTEN_KEEPALIVE const uint8_t* tp_screenshot_bytes() { return gShow.pictures.screenshot().bytes.data(); }
// The emulated instant of the sound playing now (-1 while not paced).
EMSCRIPTEN_KEEPALIVE double tp_sound_emulated_ms() {
  std::optional<EmuTime> t = gShow.pacer ? gShow.pacer->soundNow() : std::nullopt;
  return t ? double(toMicroseconds(*t)) / 1000.0 : -1;
}
EMSCRIPTEN_KEEPALIVE int tp_seeking() { return gShow.seeking; }
EMSCRIPTEN_KEEPALIVE int tp_scene() { return gShow.scene; }
EMSCRIPTEN_KEEPALIVE int tp_picture_width() { return gShow.pictures.shown().width; }
EMSCRIPTEN_KEEPALIVE int tp_picture_height() { return gShow.pictures.shown().height; }
EMSCRIPTEN_KEEPALIVE const uint8_t* tp_picture_bytes() { return gShow.pictures.shown().bytes.data(); }

// The picture of a given refresh: asked for before it is over, then taken.
EMSCRIPTEN_KEEPALIVE int tp_want_picture(double refresh) { return gShow.pictures.want(int64_t(refresh)); }
EMSCRIPTEN_KEEPALIVE int tp_kept_width(double refresh) {
  const RgbaPicture* p = gShow.pictures.kept(int64_t(refresh));
  return p ? p->width : 0;
}
EMSCRIPTEN_KEEPALIVE int tp_kept_height(double refresh) {
  const RgbaPicture* p = gShow.pictures.kept(int64_t(refresh));
  return p ? p->height : 0;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* tp_kept_bytes(double refresh) {
  const RgbaPicture* p = gShow.pictures.kept(int64_t(refresh));
  return p ? p->bytes.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE void tp_drop_picture(double refresh) { gShow.pictures.drop(int64_t(refresh)); }

// The event log so far is in the in-memory file kTracePath once this has run.
EMSCRIPTEN_KEEPALIVE void tp_flush_trace() {
  if (gShow.run) gShow.run->log().flush();
}

EMSCRIPTEN_KEEPALIVE double tp_sleeps() { return gShow.pacer ? double(gShow.pacer->sleeps()) : 0; }
EMSCRIPTEN_KEEPALIVE double tp_longest_busy_ms() { return gShow.pacer ? gShow.pacer->longestBusy() * 1000 : 0; }
EMSCRIPTEN_KEEPALIVE double tp_longest_busy_at_ms() {
  return gShow.pacer ? double(toMicroseconds(gShow.pacer->longestBusyAt())) / 1000 : 0;
}

EMSCRIPTEN_KEEPALIVE double tp_sound_frames() { return gShow.sound ? double(gShow.sound->frames()) : 0; }
EMSCRIPTEN_KEEPALIVE const char* tp_sound_hash() {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", gShow.sound ? static_cast<unsigned long long>(gShow.sound->hash()) : 0ULL);
  gShow.soundHash = text;
  return gShow.soundHash.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
  PageOptions options;
  std::string error;
  if (!parseArguments(argc, argv, options, error)) {
    pageError(error.c_str());
    return 2;
  }
  if (options.startPoint) {
    if (auto why = app::unreachableCue(*options.startPoint, kModulePath)) {
      pageError(("from-cue " + std::to_string(options.startPoint->cue) + ": " + *why).c_str());
      return 2;
    }
  }
  Show& show = gShow;
  show.fast = options.fast;
  show.pacer = std::make_unique<WebPacer>(show.host, kLead);
  WebPacer& pacer = *show.pacer;
  show.sound = std::make_unique<WebSound>(
      [](const float* stereo, std::size_t frames, double rate) { pagePlay(stereo, int(frames), rate); },
      [] { return !gShow.fast && gShow.pacer->paced(); }, kSoundBlockFrames);
  show.run = std::make_unique<app::Run>(options.run, show.sound.get());
  app::Run& run = *show.run;
  show.machine = &run.machine();
  run.machine().setPacer(&pacer);
  if (options.fast) {
    pacer.runUnpaced();
  } else if (options.startPoint) {
    // Started part-way, the machine runs unpaced up to the point, silently.
    pacer.runUnpaced();
    show.seeking = true;
    run.whenReached(*options.startPoint, [&show] {
      show.seeking = false;
      show.pacer->beginPacing();
    });
  }
  // Which scene runs, for the canvas's accessible name.
  run.onEvent([&show](const ShowEvent& e) {
    if (e.kind != ShowEvent::Kind::SceneBegin && e.kind != ShowEvent::Kind::SceneEnd) return;
    for (std::size_t i = 0; i < kSceneSequence.size(); ++i) {
      if (e.text != kSceneSequence[i].operation) continue;
      if (e.kind == ShowEvent::Kind::SceneBegin) show.scene = int(i);
      else if (i + 1 == kSceneSequence.size()) show.scene = int(i + 1);
    }
  });
  run.addFrameListener(&show.pictures);
  if (!run.ready()) {
    pageError("cannot write the event log");
    return app::kExitFailure;
  }

  int code = run.run(&startProgram);
  run.sound().finish(run.machine().now());
  show.sound->flush();
  run.log().flush();
  pageFinished(code);
  return code;
}

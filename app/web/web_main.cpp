// The show in a web page: the same exact machine as --headless, in WebAssembly, paced by the
// page's clock. Its main flow yields to the browser at the pacer's sleep points (an Asyncify
// sleep), so the page draws, plays and takes keys meanwhile. The page (platform/host/web/
// tidepool_page.js) owns the canvas, the audio context and the keyboard; this side only hands
// it pictures and sound, and takes its keys.
//
// Arguments, which the page makes of its URL: --keys STR, --scene NAME, --from-cue N, --start-at
// M:SS, --fast (no pacing at all: the whole show as fast as the page lets it, silently).
//
// The page's transport: a seek switches the run off at its next wait and starts a new one with
// the same port answer and keys, which runs as fast as it can to the target and hands over to
// the pacer there, its sound let in with a fade; a seek that comes while one runs replaces it.
// The page pauses by holding its clock (tidepool_page.js), which holds the machine at its waits.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/run.h"
#include "app/scene_step.h"
#include "app/start_point.h"
#include "app/timeline.h"
#include "platform/host/sound/sound_gate.h"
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
  std::string startAtText;  // as the URL gave it, for messages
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
    } else if (arg == "--start-at") {
      std::optional<EmuTime> at = app::parsePosition(value);
      if (at) o.startPoint = app::startAtPosition(*at);
      else error = std::string("t takes a position as M:SS or seconds, such as 1:40 or 100, not \"") + value + "\"";
      o.startAtText = value;
    } else {
      error = "unknown parameter " + arg;
    }
    if (!error.empty()) return false;
  }
  return true;
}

// A place to seek to: where the new run hands over to the pacer, and its position when known
// beforehand (a scene's mark is only estimated until a run has passed it).
struct Seek {
  StartPoint point;
  EmuTime position = -1;
};

// Between the card and the page's sound: while a run goes ahead to a seek's target, its sound
// is not for the speakers, and what follows the landing fades in. A run from power-on passes
// its sound straight on until its first fast-forward.
class LandingGate : public SoundSink {
 public:
  explicit LandingGate(SoundSink& next) : next_(next) {}
  // From now until `landed()` holds, frames are dropped; then they fade in.
  void closeUntil(std::function<bool()> landed) { gate_ = std::make_unique<SoundGate>(next_, std::move(landed)); }
  void open() { gate_.reset(); }
  void writeFrames(const float* stereo, std::size_t frames, double rate) override {
    if (gate_) gate_->writeFrames(stereo, frames, rate);
    else next_.writeFrames(stereo, frames, rate);
  }
  void renderedUpTo(EmuTime t) override {
    if (gate_) gate_->renderedUpTo(t);
    else next_.renderedUpTo(t);
  }

 private:
  SoundSink& next_;
  std::unique_ptr<SoundGate> gate_;
};

// Everything the page's scripts may ask about while the show runs.
struct Show {
  PageHost host;
  PageOptions options;
  std::unique_ptr<WebPacer> pacer;
  std::unique_ptr<WebSound> sound;
  std::unique_ptr<LandingGate> gate;
  std::unique_ptr<app::Run> run;
  Machine* machine = nullptr;
  WebPictures pictures;
  std::optional<app::Timeline> timeline;
  std::optional<Seek> pending;  // the seek the next run makes
  EmuTime seekingTo = -1;       // the position a seek goes to, while it runs (-1: not known)
  uint64_t generation = 0;      // of the latest seek: a hand-over for an earlier one is stale
  bool ended = false;           // the run has ended by itself
  bool fast = false;
  bool seeking = false;  // running ahead to the start point or a seek's target
  bool landed = true;    // the run's pictures and sound are for the viewer
  int64_t landedAt = -1;  // the refresh the run handed over at
  uint8_t answer = 0;    // the port answer, for the runs after the first
  int scene = -1;        // in kSceneSequence; its size once the last has ended
  std::string soundHash;
  std::string text;      // a string handed to the page
};

Show gShow;

// The position of the refresh the viewer sees (or of the seek on its way), -1 before the
// port question is answered.
EmuTime viewerPosition() {
  const Show& show = gShow;
  if (show.seeking && show.seekingTo >= 0) return show.seekingTo;
  if (!show.run || show.run->answeredAt() < 0) return -1;
  if (show.seeking || show.pictures.shownRefresh() < 0) {
    return show.landedAt >= 0 ? app::positionOfRefresh(show.run->answeredAt(), show.landedAt) : -1;
  }
  return std::max<EmuTime>(0, app::positionOfRefresh(show.run->answeredAt(), show.pictures.shownRefresh()));
}

int sequenceIndex(const std::string& operation) {
  for (std::size_t i = 0; i < kSceneSequence.size(); ++i) {
    if (operation == kSceneSequence[i].operation) return int(i);
  }
  return -1;
}

// Whether the run on the page has yet to reach `point`, so that it can simply run ahead to it.
bool stillAhead(const StartPoint& point) {
  const Show& show = gShow;
  if (show.pending || show.ended || !show.run || show.run->answeredAt() < 0) return false;
  const app::Run& run = *show.run;
  if (point.position >= 0) {
    return app::refreshAtPosition(run.answeredAt(), point.position) > gShow.machine->refresh() + 1;
  }
  return !point.sceneOperation.empty() && sequenceIndex(point.sceneOperation) > show.scene;
}

void land(uint64_t generation, const StartPoint& point);

// A seek: forwards, the run on the page runs ahead to the target; otherwise it is switched off
// at its next wait and the main loop starts the next one at `seek`.
void request(Seek seek) {
  Show& show = gShow;
  if (!show.run || show.fast) return;
  ++show.generation;
  show.seeking = true;
  show.seekingTo = seek.position;
  show.landed = false;
  show.landedAt = -1;
  show.pacer->runUnpaced();  // the run wakes from its sleep, to run ahead or to be switched off
  if (stillAhead(seek.point)) {
    show.gate->closeUntil([] { return gShow.landed; });
    show.sound->drop();
    show.run->whenReached(seek.point, [generation = show.generation, point = seek.point] { land(generation, point); });
    return;
  }
  show.pending = seek;
  show.run->powerOff();
}

// The run has reached the target of seek `generation`: it goes on in real time from here.
void land(uint64_t generation, const StartPoint& point) {
  Show& show = gShow;
  if (generation != show.generation) return;  // a later seek replaced it
  app::Run& run = *show.run;
  show.seeking = false;
  show.seekingTo = -1;
  show.landed = true;
  // A refresh or a position is reached as the refresh before it ends; a scene or a cue in the
  // refresh in progress.
  if (point.refresh >= 0) show.landedAt = point.refresh;
  else if (point.position >= 0) show.landedAt = app::refreshAtPosition(run.answeredAt(), point.position);
  else show.landedAt = run.machine().refresh();
  show.pictures.passOver();  // the refreshes run through on the way are not shown
  show.pacer->beginPacing();
}

EmuTime fromMs(double ms) { return EmuTime(std::llround(ms * double(kUnitsPerSecond) / 1000)); }

void seekTo(EmuTime position) {
  if (viewerPosition() < 0 || !gShow.timeline) return;  // no position before the answer
  position = std::clamp<EmuTime>(position, 0, gShow.timeline->length);
  request({app::startAtPosition(position), position});
}

// Builds the run that starts at `target` (from power-on when none): the machine, the pictures,
// the scene names, the sound (through a gate when it starts part-way) and the hand-over.
void startRun(const std::optional<StartPoint>& target) {
  Show& show = gShow;
  app::RunSettings settings = show.options.run;
  bool first = !show.run;
  if (!first && settings.machine.keys.empty()) settings.machine.keys = std::string(1, char(show.answer));
  show.run.reset();  // the run before, switched off, completes its event log
  show.sound->drop();
  show.pacer->dropKeys();  // typed for the run before
  show.pictures.restart();
  show.landed = !target;
  show.landedAt = target ? -1 : 0;
  show.scene = -1;
  show.ended = false;
  show.gate = std::make_unique<LandingGate>(*show.sound);
  if (target) show.gate->closeUntil([] { return gShow.landed; });
  show.run = std::make_unique<app::Run>(settings, show.gate.get());
  app::Run& run = *show.run;
  show.machine = &run.machine();
  run.machine().setPacer(show.pacer.get());
  if (show.fast) {
    show.pacer->runUnpaced();
  } else if (target) {
    show.pacer->runUnpaced();
    show.seeking = true;
    show.seekingTo = target->position;
    run.whenReached(*target, [generation = show.generation, point = *target] { land(generation, point); });
  } else {
    show.pacer->beginPacing();
  }
  run.onEvent([&run](const ShowEvent& e) {
    Show& show = gShow;
    if (e.kind == ShowEvent::Kind::Key && run.answeredAt() < 0) show.answer = uint8_t(e.number);
    if (e.kind == ShowEvent::Kind::SceneBegin && show.timeline && run.answeredAt() >= 0) {
      show.timeline->sceneBegan(std::string(e.text), app::positionOfRefresh(run.answeredAt(), run.machine().refresh()));
    }
    // Which scene runs, for the canvas's accessible name.
    if (e.kind != ShowEvent::Kind::SceneBegin && e.kind != ShowEvent::Kind::SceneEnd) return;
    for (std::size_t i = 0; i < kSceneSequence.size(); ++i) {
      if (e.text != kSceneSequence[i].operation) continue;
      if (e.kind == ShowEvent::Kind::SceneBegin) show.scene = int(i);
      else if (i + 1 == kSceneSequence.size()) show.scene = int(i + 1);
    }
  });
  run.addFrameListener(&show.pictures);
}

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

// ---- the transport. Positions in milliseconds since the port answer; -1 before it.
EMSCRIPTEN_KEEPALIVE double tp_position_ms() {
  EmuTime at = viewerPosition();
  return at < 0 ? -1 : double(toMicroseconds(at)) / 1000.0;
}
EMSCRIPTEN_KEEPALIVE double tp_length_ms() {
  return gShow.timeline ? double(toMicroseconds(gShow.timeline->length)) / 1000.0 : 0;
}
EMSCRIPTEN_KEEPALIVE int tp_mark_count() { return gShow.timeline ? int(gShow.timeline->scenes.size()) : 0; }
EMSCRIPTEN_KEEPALIVE double tp_mark_ms(int i) {
  return double(toMicroseconds(gShow.timeline->scenes.at(std::size_t(i)).position)) / 1000.0;
}
EMSCRIPTEN_KEEPALIVE const char* tp_mark_name(int i) {
  gShow.text = gShow.timeline->scenes.at(std::size_t(i)).name;
  return gShow.text.c_str();
}
// The refresh the latest run handed over at (-1 while it runs ahead to it).
EMSCRIPTEN_KEEPALIVE double tp_landed_refresh() { return double(gShow.landedAt); }
EMSCRIPTEN_KEEPALIVE double tp_landed_position_ms() {
  if (gShow.landedAt < 0 || !gShow.run || gShow.run->answeredAt() < 0) return -1;
  return double(toMicroseconds(app::positionOfRefresh(gShow.run->answeredAt(), gShow.landedAt))) / 1000.0;
}
// The port answer and keys a link to this moment needs ("" before the answer).
EMSCRIPTEN_KEEPALIVE const char* tp_link_keys() {
  const std::string& keys = gShow.options.run.machine.keys;
  gShow.text = !keys.empty() ? keys : gShow.answer ? std::string(1, char(gShow.answer)) : std::string();
  return gShow.text.c_str();
}
EMSCRIPTEN_KEEPALIVE void tp_seek_to(double ms) { seekTo(fromMs(ms)); }
// From where a seek on its way goes, or else from the picture shown.
EMSCRIPTEN_KEEPALIVE void tp_seek_by(double ms) {
  EmuTime from = viewerPosition();
  if (from >= 0) seekTo(from + fromMs(ms));
}
EMSCRIPTEN_KEEPALIVE void tp_seek_scene(int step) {
  EmuTime at = viewerPosition();
  if (at < 0 || !gShow.timeline) return;
  const app::Timeline& t = *gShow.timeline;
  int to = app::sceneStep(t, at, step);
  if (to < 0) {
    seekTo(0);
  } else if (to < int(t.scenes.size())) {
    if (std::optional<StartPoint> point = app::startAtScene(t.scenes[std::size_t(to)].name)) {
      request({*point, t.scenes[std::size_t(to)].position});
    }
  }
}
// The show from its start again, after it has ended (with the same answer and keys).
EMSCRIPTEN_KEEPALIVE void tp_replay() {
  if (gShow.run && !gShow.fast) request({app::startAtPosition(0), 0});
}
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
  Show& show = gShow;
  PageOptions& options = show.options;
  std::string error;
  if (!parseArguments(argc, argv, options, error)) {
    pageError(error.c_str());
    return app::kExitUsage;
  }
  show.timeline = app::timelineOfModule(kModulePath);
  if (options.startPoint) {
    if (auto why = app::unreachableCue(*options.startPoint, kModulePath)) {
      pageError(("from-cue " + std::to_string(options.startPoint->cue) + ": " + *why).c_str());
      return app::kExitUsage;
    }
    if (options.startPoint->position >= 0 && show.timeline && options.startPoint->position > show.timeline->length) {
      pageError(("t=" + options.startAtText + " is after the end of the show, which is over at " +
                 app::formatPosition(show.timeline->length)).c_str());
      return app::kExitUsage;
    }
  }
  show.fast = options.fast;
  show.pacer = std::make_unique<WebPacer>(show.host, kLead);
  show.sound = std::make_unique<WebSound>(
      [](const float* stereo, std::size_t frames, double rate) { pagePlay(stereo, int(frames), rate); },
      [] { return !gShow.fast && gShow.pacer->paced(); }, kSoundBlockFrames);
  std::optional<StartPoint> target = options.startPoint;
  for (;;) {
    startRun(target);
    app::Run& run = *show.run;
    if (!run.ready()) {
      pageError("cannot write the event log");
      return app::kExitFailure;
    }
    int code = run.run(&startProgram);
    if (!show.pending) {
      // The show ended by itself: the page says so, and the program waits for a replay or a seek.
      run.sound().finish(run.machine().now());
      show.sound->flush();
      run.log().flush();
      show.seeking = false;
      show.ended = true;
      pageFinished(code);
      if (show.fast) return code;
      while (!show.pending) emscripten_sleep(100);
    }
    target = show.pending->point;
    show.pending.reset();
  }
}

/*
 * Drives one run of the machine and settles its exit code. Event observers record the scene, cue,
 * wait and first key, while the step watch looks for a signal, the end time or the time limit and
 * calls stop(), which keeps the first code and powers the machine off. run() turns the way the
 * machine ended into a code, and finish() then completes the sound, the outputs and the trace.
 * Outputs and start points are added before run(), so that they see it from its beginning.
 */
#include "app/run.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {

using namespace platform;

namespace {

// Written by a signal handler: a lock-free atomic is safe there.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr EmuTime kLongWait = 60 * kUnitsPerSecond;

// Keeps the first signal: SIGTERM after SIGINT finds the value no longer 0 and changes nothing.
// The handler does no more than store; the step watch acts on it.
void onStopSignal(int signal) {
  int none = 0;
  gStopSignal.compare_exchange_strong(none, signal);
}

}  // namespace

bool stopRequested() { return gStopSignal.load(std::memory_order_relaxed) != 0; }

std::string signalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

void stopRunsOnSignals() {
  struct sigaction action = {};
  // The zeroed flags leave out SA_RESTART, so a blocking call that a signal interrupts can fail
  // with EINTR instead of being resumed.
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal went away: the files are still wanted
  // A write to a pipe whose reader has gone then fails with EPIPE, which can be reported, instead
  // of killing the process.
  signal(SIGPIPE, SIG_IGN);
}

int stopSignalPending() { return gStopSignal.load(std::memory_order_relaxed); }

// Fires once at the start of a given refresh.
class Run::RefreshPoint : public FrameListener {
 public:
  RefreshPoint(int64_t refresh, std::function<void()> then) : refresh_(refresh), then_(std::move(then)) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t refresh, const VgaPicture&) override {
    // The end of one refresh is the start of the next: a point at refresh 100 fires when 99 ends.
    if (!then_ || refresh + 1 < refresh_) return;
    // The callback is taken out and the member cleared before the call, so a refresh ending inside
    // it cannot fire it again. A moved-from std::function is not guaranteed to be empty, hence the
    // explicit null.
    auto then = std::move(then_);
    then_ = nullptr;
    then();
  }

 private:
  int64_t refresh_;
  std::function<void()> then_;
};

// Fires once at the first refresh that begins `position` or more after the program took its
// first key.
class Run::PositionPoint : public FrameListener {
 public:
  PositionPoint(const Run& run, EmuTime position, std::function<void()> then)
      : run_(run), position_(position), then_(std::move(then)) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t refresh, const VgaPicture&) override {
    if (!then_ || run_.answeredAt() < 0) return;
    EmuTime target = run_.answeredAt() + position_;
    // With the first key at 2.5 refresh periods and a position of 3, the target is 5.5: the end of
    // refresh 4 (5 periods) is too early, the end of refresh 5 (6 periods) fires.
    if (EmuTime(refresh + 1) * kRefreshPeriod < target) return;
    auto then = std::move(then_);
    then_ = nullptr;
    then();
  }

 private:
  const Run& run_;
  EmuTime position_;
  std::function<void()> then_;
};

Run::Run(const RunSettings& settings, SoundSink* live)
    : settings_(settings), machine_(settings.machine), sound_(machine_, settings.card, live), progress_(settings.progress) {
  // A trace that fails to open is left unfollowed here and reported by ready().
  if (!settings_.tracePath.empty() && log_.open(settings_.tracePath)) log_.follow(machine_);
  machine_.addEventObserver([this](const ShowEvent& e) { follow(e); });
  if (settings_.mirrorPrint) machine_.addEventObserver([this](const ShowEvent& e) { mirror(e); });
  machine_.setStepWatch([this](EmuTime next) { watchStep(next); });
}

Run::~Run() {
  if (stdoutNeedsNewline_) std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Run::addOutput(RunOutput* output, SoundSink* sound) {
  outputs_.push_back(output);
  sound_.addSink(sound);
}

void Run::whenReached(const StartPoint& point, std::function<void()> then) {
  if (point.refresh >= 0 || point.position >= 0) {
    if (point.refresh >= 0) points_.push_back(std::make_unique<RefreshPoint>(point.refresh, std::move(then)));
    else points_.push_back(std::make_unique<PositionPoint>(*this, point.position, std::move(then)));
    // The machine gets a plain pointer; points_ owns the object on the heap, so its address holds
    // when the vector grows.
    machine_.addFrameListener(points_.back().get());
    return;
  }
  // Copies of the observer share one callback through this pointer, so clearing it in one clears
  // it for the rest.
  auto pending = std::make_shared<std::function<void()>>(std::move(then));
  machine_.addEventObserver([point, pending](const ShowEvent& e) {
    if (!*pending || !point.reachedBy(e)) return;
    auto then = std::move(*pending);
    *pending = nullptr;
    then();
  });
}

bool Run::ready() {
  bool ok = true;
  if (!settings_.tracePath.empty() && !log_.enabled()) {
    say("cannot write the trace file " + settings_.tracePath);
    ok = false;
  }
  for (RunOutput* out : outputs_) {
    std::string problem = out->problem();
    if (problem.empty()) continue;
    say(problem);
    ok = false;
  }
  return ok;
}

// The first code stands, and a pending signal takes precedence over the code passed in: a failure
// reported after SIGINT (2) ends as kExitSignalBase + 2.
void Run::stop(int code) {
  if (stopCode_ < 0) {
    if (int signal = stopSignalPending()) {
      stopSignal_ = signal;
      code = kExitSignalBase + signal;
    }
    stopCode_ = code;
  }
  machine_.powerOff();
}

void Run::say(const std::string& text, bool lineOfItsOwn) {
  progress_.clear();
  std::fflush(stdout);
  std::fprintf(stderr, "%s%s: %s\n", lineOfItsOwn ? "\n" : "", programName().c_str(), text.c_str());
}

// Before each step: a signal, the time limit, a wait that has gone on for a minute.
void Run::watchStep(EmuTime next) {
  // Once a stop is decided, later steps must not repeat its message.
  if (stopCode_ >= 0) return;
  if (int signal = gStopSignal.load(std::memory_order_relaxed)) {
    stopSignal_ = signal;
    stop(kExitSignalBase + signal);
    return;
  }
  if (settings_.endAt > 0 && machine_.now() >= settings_.endAt) {
    stop(0);
    return;
  }
  // The limit is tested against the time the step leads to: at 9.9 s with a next step at 10.1 s, a
  // limit of 10 s stops the run at 9.9 s.
  if (settings_.timeLimit > 0 && next > settings_.timeLimit) {
    double seconds = double(toMicroseconds(settings_.timeLimit)) / 1e6;
    say("stopped after " + minutesAndSeconds(seconds) + " of emulated time without the show ending (" +
            whereTheShowStands() + ")",
        true);
    stop(kExitTimeLimit);
    return;
  }
  if (settings_.reportLongWaits && !longWaitReported_ && !waitingFor_.empty() && next - waitingSince_ > kLongWait) {
    longWaitReported_ = true;
    say("the show has waited more than a minute for " + waitingFor_ + " (" + whereTheShowStands() + ")");
  }
}

void Run::follow(const ShowEvent& e) {
  switch (e.kind) {
    case ShowEvent::Kind::SceneBegin: scene_ = e.text; break;
    case ShowEvent::Kind::SceneEnd: scene_.clear(); break;
    case ShowEvent::Kind::Cue: lastCue_ = e.number; break;
    case ShowEvent::Kind::Key:
      if (answeredAt_ < 0) answeredAt_ = machine_.now();
      break;
    case ShowEvent::Kind::Waiting:
      // Each new wait restarts the minute and allows one more report.
      waitingFor_ = e.text;
      waitingSince_ = machine_.now();
      longWaitReported_ = false;
      break;
    default: break;
  }
}

std::string Run::whereTheShowStands() const {
  std::string where = scene_.empty() ? "between scenes" : "scene " + viewerSceneName(scene_);
  if (!waitingFor_.empty()) where += ", waiting for " + waitingFor_;
  where += lastCue_ < 0 ? ", no cue given yet" : ", last cue " + std::to_string(lastCue_);
  return where;
}

// What the show prints, on standard output as well: CR LF on the screen is one line break on a
// terminal, and text after a mode switch (the screen cleared) starts on a line of its own.
void Run::mirror(const ShowEvent& e) {
  if (e.kind == ShowEvent::Kind::Mode) {
    if (stdoutNeedsNewline_) std::fputc('\n', stdout);
    stdoutNeedsNewline_ = false;
    return;
  }
  if (e.kind != ShowEvent::Kind::Print) return;
  std::string out;
  for (char c : e.text) {
    if (c != '\r') out += c;
  }
  if (out.empty()) return;
  progress_.clear();
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  // Remembers an unfinished line, which the next mode switch or the destructor completes.
  stdoutNeedsNewline_ = out.back() != '\n';
}

int Run::run(const std::function<void()>& entry) {
  RunEnd end = machine_.run(entry);
  int code = 0;
  switch (end.how) {
    case RunEnd::How::Exited: return end.exitCode;
    case RunEnd::How::KeysRanOut:
      keysRanOut_ = true;
      if (!settings_.quietWhenKeysRunOut) keysHaveRunOut();
      code = kExitKeysRanOut;
      break;
    case RunEnd::How::PoweredOff:
      // No stop code and no signal means a closed window, code 0. The assignment also keeps a
      // signal that powered the machine off without stop(), for the code below and the message in
      // finish().
      if (stopCode_ < 0 && !(stopSignal_ = stopSignalPending())) {
        log_.flush();
        return 0;  // switched off from outside: a closed window
      }
      code = stopCode_ >= 0 ? stopCode_ : kExitSignalBase + stopSignal_;  // a window switched off by a signal
      break;
  }
  // A run the program did not end itself: its exit code in the event log, then the log written.
  if (log_.enabled()) log_.write(machine_.refresh(), toMicroseconds(machine_.now()), "exit " + std::to_string(code));
  log_.flush();
  return code;
}

void Run::idleUntil(const std::function<bool()>& done) {
  MachineScope scope(machine_);
  // A power-off ends the wait quietly here instead of unwinding into the caller.
  try {
    machine_.idleUntil(done);
  } catch (const PowerOff&) {
  }
}

void Run::keysHaveRunOut() { say("the program waits for a key and --keys has none left", true); }

int Run::finish(int code, const std::string& leftBehind) {
  if (finished_) return code;
  finished_ = true;
  sound_.finish(machine_.now());
  bool ok = true;
  // finish() stands left of && so that the remaining outputs are still completed after one has
  // failed.
  for (RunOutput* out : outputs_) ok = out->finish(machine_.now()) && ok;
  if (!settings_.tracePath.empty() && log_.enabled() && !log_.close()) {
    say("could not write the trace " + (settings_.tracePath == "-" ? "to standard output" : settings_.tracePath));
    ok = false;
  }
  // What the show printed went to standard output too: a full disk or a reader that has gone
  // is a failed output like any other.
  if (settings_.mirrorPrint && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    say(std::string("could not write to standard output: ") + std::strerror(errno));
    ok = false;
  }
  if (stopSignal_) say("stopped by " + signalName(stopSignal_) + (leftBehind.empty() ? "" : "; " + leftBehind), true);
  progress_.end();
  // A failed output turns code 0 into kExitFailure, but a code that already tells of a signal or
  // time limit is kept.
  return ok || code != 0 ? code : kExitFailure;
}

}  // namespace app

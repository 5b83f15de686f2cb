#include "app/transport.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "app/scene_step.h"
#include "platform/host/sound/audio_stream.h"
#include "platform/host/sound/sound_gate.h"

namespace app {

using namespace platform;

// What one run of the transport keeps beside the run: whether it has landed (its sound and
// pictures are for the viewer from there on), its sound gate and its position watch.
struct Transport::Leg {
  std::unique_ptr<Run> owned;  // every run but the first
  Run* run = nullptr;
  bool landed = false;         // machine's thread
  int64_t landedAt = -1;       // the first refresh shown
  std::unique_ptr<SoundGate> gate;
  std::unique_ptr<PositionWatch> watch;
  std::vector<std::unique_ptr<Shown>> shown;
  std::atomic<int64_t> picturesFrom{0};  // the refresh from which pictures are drawn
  uint64_t target = 0;                   // which of its targets counts (a fast-forward's)
  std::set<std::string> scenesBegun;     // operations
  bool ended = false;                    // the program has ended (a fatal screen may stay)
};

// Keeps the transport's position at the newest refresh a landed run has shown.
class Transport::PositionWatch : public FrameListener {
 public:
  PositionWatch(const Leg& leg, const Run& run, std::atomic<EmuTime>& position)
      : leg_(leg), run_(run), position_(position) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t refresh, const VgaPicture&) override {
    if (!leg_.landed || run_.answeredAt() < 0) return;
    position_.store(std::max<EmuTime>(0, positionOfRefresh(run_.answeredAt(), refresh)), std::memory_order_release);
  }

 private:
  const Leg& leg_;
  const Run& run_;
  std::atomic<EmuTime>& position_;
};

// Hands a window's listener a run's refreshes from its landing on. The fast-forward to a target
// draws no pictures before the target's refresh, and ends no refresh for the window: one that
// blends refreshes would mix those passed over, each holding the last picture drawn, into its
// first frame at the target.
class Transport::Shown : public FrameListener {
 public:
  Shown(FrameListener& to, const platform::Machine& machine, const Leg& leg) : to_(to), machine_(machine), leg_(leg) {}
  bool wantsPictures() const override {
    return to_.wantsPictures() && machine_.refresh() >= leg_.picturesFrom.load(std::memory_order_relaxed);
  }
  void onCapture(int64_t refresh, const VgaPicture& picture) override {
    if (refresh >= leg_.picturesFrom.load(std::memory_order_relaxed)) to_.onCapture(refresh, picture);
  }
  void onRefreshEnd(int64_t refresh, const VgaPicture& picture) override {
    if (leg_.landed && refresh >= leg_.landedAt) to_.onRefreshEnd(refresh, picture);
  }

 private:
  FrameListener& to_;
  const platform::Machine& machine_;
  const Leg& leg_;  // read on the machine's thread, which writes it
};

// --screenshot in a watched show: the refreshes the viewer is shown, in whichever run shows
// them (a run's fast-forward to its target is not shown, and a seek may pass over a refresh
// that a later one shows): a writer for each, handed only its own refresh. Each is written
// beside the machine's thread, from a copy: making a PNG takes longer than the sound the
// device has in hand.
class Transport::PacedShots : public FrameListener, public RunOutput {
 public:
  explicit PacedShots(const std::vector<Screenshot>& shots) : check_(shots) {
    for (const Screenshot& s : shots) writers_.emplace(s.refresh, std::make_unique<ScreenshotWriter>(std::vector{s}));
  }
  ~PacedShots() override { waitForWriting(); }
  bool wantsPictures() const override { return !writers_.empty() && leg_ && leg_->landed; }
  void onRefreshEnd(int64_t refresh, const VgaPicture& picture) override {
    if (!leg_ || !leg_->landed || refresh < leg_->landedAt) return;
    auto [from, to] = writers_.equal_range(refresh);
    for (auto it = from; it != to; ++it) {
      ScreenshotWriter* writer = it->second.get();
      // The writing of an earlier run's picture of the same refresh comes first.
      std::shared_future<void> before = writing_.count(writer) ? writing_[writer] : std::shared_future<void>();
      writing_[writer] = std::async(std::launch::async, [writer, refresh, picture, before] {
                           if (before.valid()) before.wait();
                           writer->onRefreshEnd(refresh, picture);
                         }).share();
    }
  }
  std::string problem() const override { return check_.problem(); }
  bool finish(EmuTime) override {
    waitForWriting();
    bool ok = true;
    for (auto& [refresh, writer] : writers_) ok = writer->finish() && ok;
    return ok;
  }
  void follow(const Leg* leg) { leg_ = leg; }

 private:
  void waitForWriting() {
    for (auto& [writer, done] : writing_) done.wait();
    writing_.clear();
  }

  ScreenshotFiles check_;
  std::multimap<int64_t, std::unique_ptr<ScreenshotWriter>> writers_;
  std::map<ScreenshotWriter*, std::shared_future<void>> writing_;  // the machine's thread
  const Leg* leg_ = nullptr;
};

// Builds the run the next seek takes, and takes apart the runs seeks have ended, on a thread of
// its own: building a run takes fresh memory and taking one apart gives it back to the system,
// a few milliseconds each that a seek need not wait for. The thread starts with the transport,
// so that a seek does not wait for one to start either. The next run is built once a seek has
// come, not before: a window nobody seeks in does not hold a second machine's memory, and the
// first seek builds its run itself.
class Transport::RunMaker {
 public:
  RunMaker() : thread_([this] { work(); }) {}
  ~RunMaker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Takes `ended` apart (if any), then builds a run with `settings`.
  void order(std::unique_ptr<Leg> ended, RunSettings settings) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended) ended_.push_back(std::move(ended));
      settings_ = std::move(settings);
      ordered_ = true;
    }
    wake_.notify_all();
  }
  // The run ordered last, once it is built; null if none was ordered since the last one taken.
  std::unique_ptr<Run> take() {
    std::unique_lock<std::mutex> lock(mutex_);
    built_.wait(lock, [this] { return !ordered_ && !working_; });
    return std::move(run_);
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || ordered_; });
      if (quit_) return;
      ordered_ = false;
      working_ = true;
      std::vector<std::unique_ptr<Leg>> ended = std::move(ended_);
      ended_.clear();
      std::unique_ptr<Run> unused = std::move(run_);
      RunSettings settings = settings_;
      lock.unlock();
      ended.clear();
      unused.reset();
      auto run = std::make_unique<Run>(settings);
      lock.lock();
      run_ = std::move(run);
      working_ = false;
      built_.notify_all();
    }
  }

  std::mutex mutex_;  // the fields below
  std::condition_variable wake_, built_;
  std::vector<std::unique_ptr<Leg>> ended_;
  RunSettings settings_;
  std::unique_ptr<Run> run_;
  bool ordered_ = false;
  bool working_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the fields are there
};

Transport::Transport(const LaunchOptions& options, ProgramEntry entry, Timeline timeline)
    : options_(options), entry_(entry), timeline_(std::move(timeline)) {
  maker_ = std::make_unique<RunMaker>();
  first_ = std::make_unique<Run>(runSettings(options_));
  files_ = std::make_unique<RunFiles>(*first_, options_.wavPath, std::vector<Screenshot>{});
  pacedShots_ = std::make_unique<PacedShots>(options_.screenshots);
  first_->addOutput(pacedShots_.get());
}

Transport::~Transport() = default;

bool Transport::ready() { return first_->ready(); }

void Transport::attach(HostPacer& pacer, AudioStream* sound, std::vector<FrameListener*> listeners) {
  pacer_ = &pacer;
  sound_ = sound;
  listeners_ = std::move(listeners);
}

void Transport::prepare(Run& run, const std::optional<Target>& target) {
  run.machine().setPacer(pacer_);
  run.addFrameListener(pacedShots_.get());
  run.onEvent([this, &run](const ShowEvent& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (e.kind == ShowEvent::Kind::Key && answeredAt_.load() < 0) {
      answer_ = uint8_t(e.number);
      answeredAt_.store(run.machine().now(), std::memory_order_release);
    } else if (e.kind == ShowEvent::Kind::SceneBegin) {
      scene_ = viewerSceneName(std::string(e.text));
      if (run.answeredAt() >= 0) {
        timeline_.sceneBegan(std::string(e.text), positionOfRefresh(run.answeredAt(), run.machine().refresh()));
      }
    } else if (e.kind == ShowEvent::Kind::SceneEnd) {
      scene_.clear();
    }
  });
  if (sound_) sound_->restart();
  if (!target) {
    pacer_->beginPacing();
    return;
  }
  pacer_->runUnpaced();
  seeking_.store(true, std::memory_order_release);
}

// Builds a run's leg: its listeners, its sound gate, the hand-over at its target.
std::unique_ptr<Transport::Leg> Transport::startLeg(Run& run, const std::optional<Target>& target) {
  auto leg = std::make_unique<Leg>();
  Leg* l = leg.get();
  l->run = &run;
  prepare(run, target);
  l->picturesFrom = target ? picturesFrom(*target) : 0;
  for (FrameListener* to : listeners_) {
    l->shown.push_back(std::make_unique<Shown>(*to, run.machine(), *l));
    run.addFrameListener(l->shown.back().get());
  }
  l->watch = std::make_unique<PositionWatch>(*l, run, position_);
  run.addFrameListener(l->watch.get());
  if (sound_) {
    l->gate = std::make_unique<SoundGate>(*sound_, [l] { return l->landed; });
    run.sound().addSink(l->gate.get());
  }
  pacedShots_->follow(l);
  run.onEvent([l](const ShowEvent& e) {
    if (e.kind == ShowEvent::Kind::SceneBegin) l->scenesBegun.insert(std::string(e.text));
  });
  l->landed = !target;
  l->landedAt = target ? -1 : 0;
  if (!target) return leg;
  arm(*l, *target);
  return leg;
}

// Hands the leg over to the pacer where it reaches `target`.
void Transport::arm(Leg& leg, const Target& target) {
  Leg* l = &leg;
  Run& run = *leg.run;
  uint64_t which = ++leg.target;
  run.whenReached(target.point, [this, l, &run, which] {
    if (which != l->target) return;  // a later seek took its place
    // The sound from the landing on, to the frame, as in a headless run started there.
    run.sound().renderUpTo(run.machine().now());
    l->landed = true;
    l->landedAt = run.machine().refresh();
    if (options_.startPoint && endAt_ == 0) {
      endAt_ = boundFrom(options_, run, l->landedAt * kRefreshPeriod);
      if (endAt_ && &run == first_.get()) files_->keepSound(0, endAt_);
    }
    // A pause holds the machine once the landing's picture is complete, so that a seek made
    // while paused shows where it went.
    pacer_->beginPacing(l->landedAt);
    EmuTime at = run.answeredAt() < 0 ? 0 : positionOfRefresh(run.answeredAt(), l->landedAt);
    position_.store(at, std::memory_order_release);
    landedAt_.store(l->landedAt, std::memory_order_release);
    landings_.fetch_add(1, std::memory_order_acq_rel);
    seeking_.store(false, std::memory_order_release);
    if (options_.verbose) {
      std::fprintf(stderr, "tidepool: real time from %.3f s (refresh %lld, position %.3f s)\n",
                   double(toMicroseconds(run.machine().now())) / 1e6, static_cast<long long>(l->landedAt),
                   double(toMicroseconds(at)) / 1e6);
    }
  });
}

// The machine's thread, at a step, with a seek pending: a target the run has not reached
// yet is reached by going on unpaced (its sound meanwhile dropped, as a new run's is);
// any other takes a new run.
void Transport::onStep() {
  std::optional<Target> target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    target = pending_;
  }
  Leg* l = current_;
  if (!target || !l) return;
  Run& run = *l->run;
  bool ahead = false;
  if (run.answeredAt() >= 0 && !l->ended) {
    if (target->point.position >= 0) {
      ahead = refreshAtPosition(run.answeredAt(), target->point.position) > run.machine().refresh() + 1;
    } else if (!target->point.sceneOperation.empty()) {
      ahead = !l->scenesBegun.count(target->point.sceneOperation) && target->position > position_.load();
    }
  }
  if (!ahead) {
    pacer_->requestRestart();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_ && pending_->position == target->position && pending_->point.sceneOperation == target->point.sceneOperation)
      pending_.reset();
  }
  l->landed = false;
  if (sound_) sound_->restart();
  if (l->gate) l->gate->fadeInAgain();
  l->picturesFrom = picturesFrom(*target);
  pacer_->runUnpaced();
  seeking_.store(true, std::memory_order_release);
  arm(*l, *target);
}

// The target's refresh, where it is known: a position once the answer has been given; a
// scene from its mark (which lies at or before the scene's beginning). Every refresh captures
// its own picture (the flow blocks in each one, and a block that spans a retrace captures
// there), so none before the landing's is needed for it.
int64_t Transport::picturesFrom(const Target& target) const {
  EmuTime answer = answeredAt_.load(std::memory_order_acquire);
  if (target.position < 0 || answer < 0) return 0;
  return refreshAtPosition(answer, target.position);
}

int Transport::run() {
  std::optional<Target> target;
  if (options_.startPoint) target = Target{*options_.startPoint};
  pacer_->setStepHook([this] { onStep(); });
  std::unique_ptr<Leg> firstLeg = startLeg(*first_, target);
  std::unique_ptr<Leg> later;
  Leg* leg = firstLeg.get();
  current_ = leg;
  int code = 0;
  for (;;) {
    code = leg->run->run(entry_);
    leg->ended = true;
    if (code != 0 && !pacer_->poweredOff()) {
      // A fatal message stays on the screen until a key, the power-off or a seek.
      uint32_t seen = pacer_->hostKeys();
      leg->run->idleUntil([&] { return pacer_->hostKeys() != seen; });
    }
    leg->landed = false;  // what the run still renders at its end is not for the speakers
    current_ = nullptr;
    if (pacer_->poweredOff() || !pacer_->takeRestart()) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = pending_;
      pending_.reset();
    }
    if (!target) break;
    std::unique_ptr<Run> run = maker_->take();
    if (!run) run = std::make_unique<Run>(nextRunSettings());
    if (endAt_) run->setEndAt(endAt_);
    std::unique_ptr<Leg> ended = std::move(later);
    later = startLeg(*run, target);
    later->owned = std::move(run);
    leg = later.get();
    current_ = leg;
    maker_->order(std::move(ended), nextRunSettings());
  }
  seeking_.store(false, std::memory_order_release);
  pacedShots_->follow(nullptr);
  // The first run's gate and watch stay until its files are finished.
  firstLeg_ = std::move(firstLeg);
  return code;
}

int Transport::finish(int code) { return first_->finish(code); }

// The run after the first: the same machine with the same port answer and keys, and no files.
RunSettings Transport::nextRunSettings() const {
  RunSettings settings = runSettings(options_);
  settings.tracePath.clear();
  if (settings.machine.keys.empty()) settings.machine.keys = std::string(1, char(answer_));
  return settings;
}

void Transport::request(Target target) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = target;
  }
  if (target.position >= 0) position_.store(target.position, std::memory_order_release);
  seeking_.store(true, std::memory_order_release);
  pacer_->requestStep();
}

void Transport::seekTo(EmuTime position) {
  if (answeredAt_.load(std::memory_order_acquire) < 0) return;  // no position before the answer
  EmuTime length;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    length = timeline_.length;
  }
  position = std::clamp<EmuTime>(position, 0, std::max<EmuTime>(0, length));
  request({startAtPosition(position), position});
}

void Transport::seekBy(EmuTime delta) {
  EmuTime from;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    from = pending_ && pending_->position >= 0 ? pending_->position : position_.load();
  }
  seekTo(from + delta);
}

void Transport::seekScene(int step) {
  if (answeredAt_.load(std::memory_order_acquire) < 0) return;
  Timeline t = timeline();
  EmuTime at = position();
  int to = sceneStep(t, at, step);
  if (to < 0) {
    seekTo(0);
    return;
  }
  if (to >= int(t.scenes.size())) return;
  const SceneMark& mark = t.scenes[to];
  std::optional<StartPoint> point = startAtScene(mark.name);
  if (point) request({*point, mark.position});
}

EmuTime Transport::position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_ && pending_->position >= 0) return pending_->position;
  return position_.load(std::memory_order_acquire);
}

std::string Transport::scene() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return scene_;
}

Timeline Transport::timeline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeline_;
}

}  // namespace app

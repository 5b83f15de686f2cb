// The transport: positions on the command line, the timeline read from the music, and seeks
// that land on exactly the pictures and sound of a run that was never interrupted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "app/timeline.h"
#include "app/transport.h"
#include "platform/host/sound/audio_stream.h"
#include "platform/host/sound/sound_gate.h"
#include "platform/pc/pacer.h"
#include "shell/entry.h"
#include "tests/support/test_machine.h"

namespace {

using platform::EmuTime;
using platform::kUnitsPerSecond;

constexpr EmuTime kSecond = kUnitsPerSecond;

TEST(Transport, PositionsAreMinutesAndSecondsOrSeconds) {
  const std::pair<const char*, EmuTime> good[] = {
      {"1:40", 100 * kSecond}, {"100", 100 * kSecond}, {"0:05.5", 5 * kSecond + kSecond / 2},
      {"0", 0},                {"3:00.25", 180 * kSecond + kSecond / 4}, {"12:59", 779 * kSecond},
  };
  for (const auto& [text, at] : good) EXPECT_EQ(app::parsePosition(text), at) << text;
  for (const char* bad : {"", "1:6", "1:60", "a", "1:40:00", "-1", "1.", ".5", "1.1234567", " 1", "1:4a", "1e3"}) {
    EXPECT_FALSE(app::parsePosition(bad)) << bad;
  }
  EXPECT_EQ(app::formatPosition(100 * kSecond + kSecond * 9 / 10), "1:40");
  EXPECT_EQ(app::formatPosition(-kSecond), "0:00");
  // The first refresh that begins at the position, never one before it.
  EmuTime answer = 36 * platform::kRefreshPeriod + 123;
  int64_t r = app::refreshAtPosition(answer, 20 * kSecond);
  EXPECT_GE(app::positionOfRefresh(answer, r), 20 * kSecond);
  EXPECT_LT(app::positionOfRefresh(answer, r - 1), 20 * kSecond);
}

bool haveShowData() { return std::filesystem::exists(TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD"); }

// Where each scene begins and the music ends in a run of the show, since the answer.
struct ShowTimes {
  std::map<std::string, EmuTime> sceneBegins;
  EmuTime replayStop = 0;
};

ShowTimes runTheShow() {
  app::RunSettings settings;
  settings.machine.keys = "2x";
  settings.machine.dataDirectory = TIDEPOOL_BUILD_DIR;
  app::Run run(settings);
  ShowTimes times;
  run.onEvent([&](const platform::ShowEvent& e) {
    if (e.kind == platform::ShowEvent::Kind::SceneBegin) {
      times.sceneBegins[app::viewerSceneName(std::string(e.text))] =
          std::min(times.sceneBegins.count(app::viewerSceneName(std::string(e.text)))
                       ? times.sceneBegins[app::viewerSceneName(std::string(e.text))]
                       : INT64_MAX,
                   run.machine().now() - run.answeredAt());
    }
    if (e.kind == platform::ShowEvent::Kind::ReplayStop) times.replayStop = run.machine().now() - run.answeredAt();
  });
  EXPECT_EQ(run.run(&startProgram), 0);
  return times;
}

// The marks read from the music lie where the scenes begin, or at most the scene before's
// closing fade (under three seconds) earlier; a run that passes a beginning makes it exact.
TEST(Transport, TheTimelineFromTheMusicMatchesTheShow) {
  if (!haveShowData()) GTEST_SKIP() << "the show's data files have not been made";
  std::optional<app::Timeline> timeline = app::showTimeline(TIDEPOOL_BUILD_DIR);
  ASSERT_TRUE(timeline);
  ShowTimes show = runTheShow();
  ASSERT_EQ(timeline->scenes.size(), show.sceneBegins.size());
  for (const app::SceneMark& m : timeline->scenes) {
    ASSERT_TRUE(show.sceneBegins.count(m.name)) << m.name;
    EmuTime real = show.sceneBegins[m.name];
    EXPECT_LE(m.position, real) << m.name;
    EXPECT_LT(real - m.position, 3 * kSecond) << m.name;
    timeline->sceneBegan(m.operation, real);
  }
  for (const app::SceneMark& m : timeline->scenes) EXPECT_EQ(m.position, show.sceneBegins[m.name]) << m.name;
  EXPECT_GE(timeline->length, show.replayStop);
  EXPECT_LT(timeline->length - show.replayStop, 3 * kSecond);
  EXPECT_EQ(timeline->sceneAt(0), -1);
  EXPECT_EQ(timeline->scenes[std::size_t(timeline->sceneAt(100 * kSecond))].name, "sinedots");
}

uint64_t pictureHash(const platform::VgaPicture& p) {
  uint64_t h = testing_support::fnv(testing_support::kFnvStart, p.pixels.data(), p.pixels.size());
  return testing_support::fnv(h, p.dac.data(), p.dac.size());
}

constexpr std::size_t kCompared = 2400;  // frames of sound after a landing: 50 ms
constexpr int64_t kPictureAfter = 2;     // the picture two refreshes after a landing

// Switches a run off a few refreshes after it has been reached.
class OffAfter : public platform::Pacer {
 public:
  explicit OffAfter(app::Run& run) : run_(run) {}
  void pace(platform::Machine& machine, EmuTime, bool) override {
    if (offAt_ >= 0 && machine.refresh() >= offAt_) run_.powerOff();
  }
  bool hostKeyboard() const override { return false; }
  int64_t offAt_ = -1;

 private:
  app::Run& run_;
};

struct Landing {
  int64_t refresh = -1;
  uint64_t first = 0;               // the landing's own picture, the first the viewer sees
  uint64_t picture = 0;             // kPictureAfter refreshes later
  std::vector<float> sound;         // the first frames the speakers get
};

// What a run started at `position` shows and plays there: the reference for a seek.
Landing uninterrupted(EmuTime position) {
  app::RunSettings settings;
  settings.machine.keys = "2";
  settings.machine.dataDirectory = TIDEPOOL_BUILD_DIR;
  app::Run run(settings);
  OffAfter pacer(run);
  run.machine().setPacer(&pacer);
  platform::AudioStream stream(48000);
  bool open = false;
  platform::SoundGate gate(stream, [&] { return open; });
  run.sound().addSink(&gate);
  Landing l;
  run.whenReached(app::startAtPosition(position), [&] {
    open = true;
    l.refresh = run.machine().refresh();
    pacer.offAt_ = l.refresh + 10;
  });
  struct Pictures : platform::FrameListener {
    Landing& l;
    explicit Pictures(Landing& landing) : l(landing) {}
    void onRefreshEnd(int64_t refresh, const platform::VgaPicture& p) override {
      if (l.refresh >= 0 && refresh == l.refresh) l.first = pictureHash(p);
      if (l.refresh >= 0 && refresh == l.refresh + kPictureAfter) l.picture = pictureHash(p);
    }
  } pictures(l);
  run.addFrameListener(&pictures);
  run.run(&startProgram);
  run.sound().finish(run.machine().now());
  l.sound.resize(2 * kCompared);
  stream.pull(l.sound.data(), kCompared);
  return l;
}

// The transport's runs, seen as a window sees them: the pictures two refreshes after each
// landing, and the sound device played by the test.
class SeekingShow {
 public:
  SeekingShow() {
    options_.machine.keys = "2";
    options_.machine.dataDirectory = TIDEPOOL_BUILD_DIR;
    options_.startPoint = app::startAtPosition(20 * kSecond);
    transport_ = std::make_unique<app::Transport>(options_, &startProgram, *app::showTimeline(TIDEPOOL_BUILD_DIR));
    transport_->attach(pacer_, &stream_, {&pictures_});
  }
  ~SeekingShow() {
    pacer_.powerOff();
    if (thread_.joinable()) thread_.join();
  }
  void start() {
    ASSERT_TRUE(transport_->ready());
    thread_ = std::thread([this] { transport_->run(); });
  }
  // Waits for landing `n`, the machine held there; gives what it shows and plays from there.
  Landing land(uint64_t n) {
    Landing l;
    if (!waitFor([&] { return transport_->landings() >= n; })) return l;
    l.refresh = transport_->landedAt();
    pacer_.setPaused(false);
    // Played as a device would, a buffer at a time, until the frames to compare have come.
    std::vector<float> buffer(2 * 480);
    while (l.sound.size() < 2 * kCompared) {
      if (!waitFor([&] { return stream_.stats().fillSeconds * 48000 >= 480; })) return l;
      stream_.pull(buffer.data(), 480);
      l.sound.insert(l.sound.end(), buffer.begin(), buffer.end());
    }
    l.sound.resize(2 * kCompared);
    waitFor([&] { return pictures_.shot(l.refresh + kPictureAfter) != 0; });
    l.picture = pictures_.shot(l.refresh + kPictureAfter);
    l.first = pictures_.shot(l.refresh);
    return l;
  }
  // Holds the machine and empties the device's ring, as a pause followed by a seek would.
  void pauseAndDrain() {
    pacer_.setPaused(true);
    waitFor([&] { return pacer_.held(); });
    std::vector<float> buffer(2 * 4096);
    while (stream_.stats().fillSeconds > 0) stream_.pull(buffer.data(), 4096);
  }
  app::Transport& transport() { return *transport_; }
  platform::AudioStream& stream() { return stream_; }
  // The refreshes the window was handed while a seek ran since the last call.
  std::vector<int64_t> handedWhileSeeking() { return pictures_.takeHandedWhileSeeking(); }

 private:
  // Waits as long as it takes (a build with the sanitizers runs the show many times slower);
  // a seek that never lands is ended by the test's time-out.
  static bool waitFor(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  }
  // The pictures of the refreshes a landed run shows.
  struct Pictures : platform::FrameListener {
    app::Transport* transport = nullptr;
    std::mutex mutex;
    std::map<int64_t, uint64_t> shots;
    std::vector<int64_t> handedWhileSeeking;
    void onRefreshEnd(int64_t refresh, const platform::VgaPicture& p) override {
      std::lock_guard<std::mutex> lock(mutex);
      if (transport->seeking()) handedWhileSeeking.push_back(refresh);
      if (transport->seeking() || refresh < transport->landedAt()) return;
      shots[refresh] = pictureHash(p);
    }
    std::vector<int64_t> takeHandedWhileSeeking() {
      std::lock_guard<std::mutex> lock(mutex);
      return std::exchange(handedWhileSeeking, {});
    }
    uint64_t shot(int64_t refresh) {
      std::lock_guard<std::mutex> lock(mutex);
      auto it = shots.find(refresh);
      return it == shots.end() ? 0 : it->second;
    }
  };

  app::LaunchOptions options_;
  platform::AudioStream stream_{48000};
  // Ahead of the device by what the converter may hold back and two of the test's pulls, as the
  // window's lead is.
  platform::HostPacer pacer_{&stream_, EmuTime((platform::AudioStream::kConverterHoldSeconds + 0.02) * kUnitsPerSecond)};
  Pictures pictures_;
  std::unique_ptr<app::Transport> transport_;
  std::thread thread_;

 public:
  void follow() { pictures_.transport = transport_.get(); }
};

// Start at 0:20, seek to 1:40, back to 0:50: each landing shows and plays what a run started
// there does, to the sample; and a paused machine makes no sound at all.
TEST(Transport, SeeksLandOnTheUninterruptedShow) {
  if (!haveShowData()) GTEST_SKIP() << "the show's data files have not been made";
  const EmuTime targets[] = {20 * kSecond, 100 * kSecond, 50 * kSecond};
  // First: the show's state is the program's, one run at a time in a process.
  std::vector<Landing> uninterruptedShows;
  for (EmuTime t : targets) uninterruptedShows.push_back(uninterrupted(t));
  SeekingShow show;
  show.follow();
  show.start();
  // 1:40 is ahead of the run: it goes on to there; 0:50 takes a new run.
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    if (i > 0) {
      show.pauseAndDrain();
      show.handedWhileSeeking();
      show.transport().seekTo(targets[i]);
    }
    Landing seen = show.land(i + 1);
    const Landing& expected = uninterruptedShows[i];
    SCOPED_TRACE("landing at " + app::formatPosition(targets[i]));
    // The way there is not the window's: a window that blends refreshes would mix them in.
    for (int64_t r : show.handedWhileSeeking()) EXPECT_GE(r, seen.refresh - 1);
    EXPECT_EQ(seen.refresh, expected.refresh);
    EXPECT_NE(expected.picture, 0u);
    EXPECT_EQ(seen.first, expected.first);
    EXPECT_EQ(seen.picture, expected.picture);
    ASSERT_EQ(seen.sound.size(), expected.sound.size());
    EXPECT_TRUE(seen.sound == expected.sound);
    float peak = 0;
    for (float s : expected.sound) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);  // music, not silence
  }
  // Paused for a while, the machine writes nothing more for the device.
  show.pauseAndDrain();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(show.stream().stats().fillSeconds, 0.0);
}

}  // namespace

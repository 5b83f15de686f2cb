// The whole show on the exact machine, as `tidepool --headless --keys 2x` runs it: the port
// key, the title, the music from start to stop, the seven scenes in order on their cues, the
// title back at the end, the last key and text mode; and twice the same run gives the same
// pictures and the same sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "app/sound_hardware.h"
#include "platform/host/picture/rgb_frame.h"
#include "shell/entry.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::parseTraceLine;
using testing_support::TraceLine;

using testing_support::fnv;
using testing_support::kFnvStart;

// The hash of the picture each refresh showed.
class PictureHashes : public platform::FrameListener {
 public:
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override {
    platform::RgbFrame rgb = platform::toRgb(picture);
    hashes[refresh] = fnv(kFnvStart, rgb.pixels.data(), rgb.pixels.size() * sizeof(uint32_t));
  }
  std::map<int64_t, uint64_t> hashes;
};

// The hash and the peak of the card's output.
class SoundHash : public platform::SoundSink {
 public:
  void writeFrames(const float* stereo, std::size_t frames, double) override {
    hash = fnv(hash, stereo, frames * 2 * sizeof(float));
    for (std::size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::fabs(stereo[i]));
  }
  uint64_t hash = kFnvStart;
  float peak = 0;
};

struct Show {
  testing_support::RunResult run;
  std::vector<TraceLine> lines;
  PictureHashes pictures;
  SoundHash sound;
};

void runShow(Show& show) {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(TIDEPOOL_BUILD_DIR);  // TIDEPOOL.MOD and OBJECTS.DAT
  platform::MachineConfig config;
  config.keys = "2x";
  std::unique_ptr<app::SoundHardware> card;
  show.run = testing_support::runOnExactMachine(config, &runProgram, [&](platform::Machine& m) {
    m.addFrameListener(&show.pictures);
    card = std::make_unique<app::SoundHardware>(m, app::CardOptions{}, &show.sound);
  });
  std::filesystem::current_path(previous);
  for (const std::string& l : show.run.trace) show.lines.push_back(parseTraceLine(l));
}

// The show in a process of its own (the demonstration's state is that of a freshly loaded
// program, as on the PC), its results handed back through a file.
bool runShowInChild(Show& show, const std::string& path) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    Show s;
    runShow(s);
    std::ofstream out(path);
    out << s.run.exitCode << ' ' << s.sound.hash << ' ' << s.sound.peak << ' ' << s.run.printed.size() << '\n';
    out << s.run.printed << '\n' << s.pictures.hashes.size() << '\n';
    for (const auto& [refresh, hash] : s.pictures.hashes) out << refresh << ' ' << hash << '\n';
    for (const std::string& line : s.run.trace) out << line << '\n';
    out.close();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(path);
  std::size_t printed = 0, count = 0;
  if (!(in >> show.run.exitCode >> show.sound.hash >> show.sound.peak >> printed)) return false;
  in.ignore(1);
  show.run.printed.resize(printed);
  in.read(show.run.printed.data(), std::streamsize(printed));
  in >> count;
  for (std::size_t i = 0; i < count; ++i) {
    int64_t refresh;
    uint64_t hash;
    in >> refresh >> hash;
    show.pictures.hashes[refresh] = hash;
  }
  in.ignore(1);
  for (std::string line; std::getline(in, line);) {
    show.run.trace.push_back(line);
    show.lines.push_back(parseTraceLine(line));
  }
  std::remove(path.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The index of the first line at or after `from` with `event`; lines.size() if none.
std::size_t find(const std::vector<TraceLine>& lines, const std::string& event, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].event == event) return i;
  }
  return lines.size();
}

// Each run is made once per test process, when a test first needs it.
class WholeShow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD")) GTEST_SKIP() << "build/TIDEPOOL.MOD has not been made";
  }
  static const Show& run(int n) {
    static Show shows[2];
    static bool made[2] = {false, false};
    if (!made[n]) {
      made[n] = true;
      std::string path = std::filesystem::temp_directory_path() /
                         ("tidepool-show-" + std::to_string(getpid()) + "-" + std::to_string(n));
      EXPECT_TRUE(runShowInChild(shows[n], path)) << "run " << n + 1 << " of the show did not complete";
    }
    return shows[n];
  }
};

TEST_F(WholeShow, RunsFromThePortKeyToTextModeWithEveryCueInItsScene) {
  const Show& show = run(0);
  const std::vector<TraceLine>& t = show.lines;
  EXPECT_EQ(show.run.exitCode, 0);
  std::size_t key = find(t, "key 2");
  std::size_t mode13 = find(t, "mode 13h", key);
  std::size_t start = find(t, "replay start", mode13);
  ASSERT_LT(start, t.size());
  EXPECT_LT(key, mode13);
  EXPECT_NE(show.run.printed.find("0 = 210h, 1 = 220h"), std::string::npos);

  // Scene by scene, in order, with the cues each waits for between its begin and its end.
  struct Expected {
    const char* scene;
    std::vector<int> cues;
  };
  const std::vector<Expected> scenes = {
      {"runMorphScene", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"runFirstPictureScene", {}},
      {"runSecondPictureScene", {10, 11, 13}},        {"runSineDotScene", {14, 15, 16, 17}},
      {"runVectorObjectScene", {18}},                 {"runDiscScene", {19}},
      {"runTunnelScene", {20}},
  };
  std::size_t at = start;
  for (const Expected& e : scenes) {
    std::size_t begin = find(t, std::string("scene ") + e.scene + " begin", at);
    std::size_t end = find(t, std::string("scene ") + e.scene + " end", begin);
    ASSERT_LT(end, t.size()) << e.scene;
    std::size_t cueAt = begin;
    for (int cue : e.cues) {
      cueAt = find(t, "cue " + std::to_string(cue), cueAt);
      EXPECT_LT(cueAt, end) << e.scene << " waits for cue " << cue;
    }
    at = end;
  }
  std::size_t stop = find(t, "replay stop", start);
  EXPECT_EQ(stop + 1, find(t, "scene runTunnelScene end")) << "the tunnel stops the replay as it ends";
  std::size_t lastKey = find(t, "key x", stop);
  ASSERT_LT(lastKey, t.size());
  EXPECT_EQ(t[lastKey + 1].event, "mode 3");
  EXPECT_EQ(t.back().event, "exit 0");

  // The title picture is back while the last key is awaited: the picture of the loading time,
  // after the fade-in, when the music starts.
  const auto& pictures = show.pictures.hashes;
  ASSERT_TRUE(pictures.count(t[start].refresh) && pictures.count(t[lastKey].refresh - 1));
  EXPECT_EQ(pictures.at(t[lastKey].refresh - 1), pictures.at(t[start].refresh));
  EXPECT_NE(pictures.at(t[mode13].refresh), pictures.at(t[start].refresh)) << "the title fades in";
  EXPECT_GT(show.sound.peak, 0.05f) << "the music is heard";
}

TEST_F(WholeShow, IsTheSameRunTwice) {
  const Show& first = run(0);
  const Show& second = run(1);
  ASSERT_FALSE(first.run.trace.empty());
  EXPECT_EQ(first.run.trace, second.run.trace);
  EXPECT_EQ(first.pictures.hashes, second.pictures.hashes);
  EXPECT_EQ(first.sound.hash, second.sound.hash);
}

}  // namespace

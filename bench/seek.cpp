// Seeking in a watched show: from the request to the first picture at the target, for targets
// spread over the show, backwards and forwards, beside the unpaced headless run to the same
// target in the same process. A seek backwards is a new run from power-on, so the two should
// cost nearly the same; one forwards goes on from where the run stands. The figures are the
// ratio (median and worst) and the median seek.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/timeline.h"
#include "app/transport.h"
#include "shell/entry.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::EmuTime;
using platform::kUnitsPerSecond;

// Tells when the refresh a seek landed on has been shown.
class LandingWatch : public platform::FrameListener {
 public:
  bool wantsPictures() const override { return true; }
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture&) override {
    if (!transport || transport->seeking() || transport->landings() < awaited || refresh != transport->landedAt()) return;
    std::lock_guard<std::mutex> lock(mutex);
    shownAt = Clock::now();
    shown = transport->landings();
    done.notify_all();
  }
  Clock::time_point waitFor(uint64_t landing) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return shown >= landing; });
    return shownAt;
  }
  app::Transport* transport = nullptr;
  std::atomic<uint64_t> awaited{1};
  std::mutex mutex;
  std::condition_variable done;
  uint64_t shown = 0;
  Clock::time_point shownAt;
};

// The headless run from power-on to the target's refresh.
double headlessTo(EmuTime position) {
  auto start = Clock::now();
  app::RunSettings settings;
  settings.machine.keys = "2";
  app::Run run(settings);
  run.whenReached(app::startAtPosition(position), [&run] { run.stop(0); });
  run.run(&startProgram);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main() {
  // The benchmark sits in the build directory, beside TIDEPOOL.MOD and OBJECTS.DAT.
  std::string here = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  std::filesystem::current_path(here);
  std::optional<app::Timeline> timeline = app::showTimeline(here);
  if (!timeline) {
    std::fprintf(stderr, "bench_seek: no TIDEPOOL.MOD beside the program\n");
    return 1;
  }
  const int targets[] = {20, 200, 40, 170, 60, 150, 80, 130, 100, 10, 190, 30, 160, 70};  // seconds
  // The headless runs first: the show's state is the program's, one run at a time in a process.
  std::vector<double> runs;
  for (int t : targets) runs.push_back(headlessTo(t * kUnitsPerSecond));
  app::LaunchOptions options;
  options.machine.keys = "2";
  options.machine.dataDirectory = here;
  platform::HostPacer pacer(nullptr, kUnitsPerSecond / 50);
  LandingWatch watch;
  app::Transport transport(options, &startProgram, *timeline);
  watch.transport = &transport;
  transport.attach(pacer, nullptr, {&watch});
  if (!transport.ready()) return 1;
  std::thread machine([&] { transport.run(); });
  // The show begins paced from power-on: wait for the answer, from which positions count.
  while (transport.landings() == 0 && transport.position() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  std::vector<double> seeks, ratios;
  std::printf("%8s %10s %12s %7s\n", "target", "seek (s)", "headless (s)", "ratio");
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    watch.awaited = i + 1;
    auto start = Clock::now();
    transport.seekTo(targets[i] * kUnitsPerSecond);
    double seek = std::chrono::duration<double>(watch.waitFor(i + 1) - start).count();
    double run = runs[i];
    seeks.push_back(seek);
    ratios.push_back(seek / run);
    std::printf("%8s %10.4f %12.4f %7.3f\n", app::formatPosition(targets[i] * kUnitsPerSecond).c_str(), seek, run,
                seek / run);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  pacer.powerOff();
  machine.join();
  std::printf("seek / headless run: median %.3f, worst %.3f; median seek %.3f s, worst %.3f s\n", median(ratios),
              *std::max_element(ratios.begin(), ratios.end()), median(seeks),
              *std::max_element(seeks.begin(), seeks.end()));
  return 0;
}

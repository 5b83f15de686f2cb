// Seeking in a watched show: from the request to the first picture at the target, for targets
// spread over the show, backwards and forwards, beside the unpaced headless run to the same
// target. A seek backwards is a new run from power-on, so the two should cost nearly the same;
// one forwards goes on from where the run stands.
//
// The machine is shared with other work, so one sample says little: the targets are gone
// through in several rounds, each seek beside its own headless run, one straight after the
// other and in alternating order. A target's ratio is the median of its rounds; the figures are
// the median and the worst of those, the median and worst seek, and the spread of the single
// rounds' ratios. Every target and every round counts.
//
// The times are wall-clock: a seek is a hand-over between threads (the request wakes the
// machine's thread, which ends its run, takes the next and runs it), and that waking is part
// of what a viewer waits for. The processor time of the thread doing the work is given beside
// them, as a check that a figure was not made by waiting for a core.
//
// The headless runs are made by a second process of this program: the show's state is its
// program's, and a run in the middle of the watched one would change what a forward seek goes
// on from. That process runs one headless run first, so that both start warm. It and the
// machine's thread are held to one and the same processor: on a shared (or virtual) machine
// two processors can differ in speed for seconds at a time, which would be measured as a
// difference between the two sides. The watched show, which goes on paced between seeks on
// that processor (1.5-2 % of it), is paused while a headless run goes, so that it takes
// nothing from it; it plays again before the next seek.
//
//   bench_seek [ROUNDS]    (5 by default)
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/timeline.h"
#include "app/transport.h"
#include "shell/entry.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using platform::EmuTime;
using platform::kUnitsPerSecond;

constexpr int kTargets[] = {20, 200, 40, 170, 60, 150, 80, 130, 100, 10, 190, 30, 160, 70};  // seconds
constexpr const char* kHeadlessMode = "--headless-runs";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Sample {
  double wall = 0;
  double cpu = 0;
};

// Tells when the refresh a seek landed on has been shown, and the machine's thread's processor
// time then.
class LandingWatch : public platform::FrameListener {
 public:
  bool wantsPictures() const override { return true; }
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture&) override {
    if (!transport || transport->seeking() || transport->landings() < awaited || refresh != transport->landedAt()) return;
    std::lock_guard<std::mutex> lock(mutex);
    shownAt = Clock::now();
    cpuAt = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    shown = transport->landings();
    done.notify_all();
  }
  void waitFor(uint64_t landing, Clock::time_point& at, double& cpu) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return shown >= landing; });
    at = shownAt;
    cpu = cpuAt;
  }
  app::Transport* transport = nullptr;
  std::atomic<uint64_t> awaited{1};
  std::mutex mutex;
  std::condition_variable done;
  uint64_t shown = 0;
  Clock::time_point shownAt;
  double cpuAt = 0;
};

// The headless run from power-on to the target's refresh.
Sample headlessTo(EmuTime position) {
  auto start = Clock::now();
  double cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  app::RunSettings settings;
  settings.machine.keys = "2";
  app::Run run(settings);
  run.whenReached(app::startAtPosition(position), [&run] { run.stop(0); });
  run.run(&startProgram);
  return {seconds(Clock::now() - start), cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

cpu_set_t onlyProcessor(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return set;
}

// The second process, on processor `cpu`: a target in seconds on each line of standard input,
// its headless run's wall and processor seconds on a line of standard output.
int serveHeadlessRuns(int cpu) {
  cpu_set_t set = onlyProcessor(cpu);
  sched_setaffinity(0, sizeof set, &set);
  headlessTo(10 * kUnitsPerSecond);
  int target;
  while (std::scanf("%d", &target) == 1) {
    Sample s = headlessTo(target * kUnitsPerSecond);
    std::printf("%.9f %.9f\n", s.wall, s.cpu);
    std::fflush(stdout);
  }
  return 0;
}

// This program again, in kHeadlessMode, on two pipes.
class HeadlessRuns {
 public:
  bool start(const std::string& program, int cpu) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::string on = std::to_string(cpu);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kHeadlessMode), on.data(), nullptr};
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    to_ = fdopen(toChild[1], "w");
    from_ = fdopen(fromChild[0], "r");
    return failed == 0 && to_ && from_;
  }
  bool run(int target, Sample& s) {
    std::fprintf(to_, "%d\n", target);
    std::fflush(to_);
    return std::fscanf(from_, "%lf %lf", &s.wall, &s.cpu) == 2;
  }
  ~HeadlessRuns() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// One clock's figures over every target and round.
struct Figures {
  std::vector<std::vector<double>> ratios, seeks;  // [target][round]
  explicit Figures(std::size_t targets) : ratios(targets), seeks(targets) {}
  void add(std::size_t target, double seek, double headless) {
    ratios[target].push_back(seek / headless);
    seeks[target].push_back(seek);
  }
  void report(const char* clock) const {
    std::vector<double> targetRatios, targetSeeks, all;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
      targetRatios.push_back(median(ratios[i]));
      targetSeeks.push_back(median(seeks[i]));
      all.insert(all.end(), ratios[i].begin(), ratios[i].end());
    }
    std::size_t worstAt = std::max_element(targetRatios.begin(), targetRatios.end()) - targetRatios.begin();
    std::printf("%s: seek / headless run, per target: median %.3f, worst %.3f (%s); median seek %.3f s, worst %.3f s;"
                " single rounds %.3f-%.3f\n",
                clock, median(targetRatios), targetRatios[worstAt],
                app::formatPosition(kTargets[worstAt] * kUnitsPerSecond).c_str(), median(targetSeeks), worst(targetSeeks),
                *std::min_element(all.begin(), all.end()), worst(all));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The benchmark sits in the build directory, beside TIDEPOOL.MOD and OBJECTS.DAT.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string here = std::filesystem::path(self).parent_path().string();
  std::filesystem::current_path(here);
  if (argc == 3 && std::string(argv[1]) == kHeadlessMode) return serveHeadlessRuns(std::atoi(argv[2]));
  int rounds = argc == 2 ? std::atoi(argv[1]) : 5;
  if (argc > 2 || rounds < 1) {
    std::fprintf(stderr, "usage: bench_seek [ROUNDS]\n");
    return 2;
  }
  std::optional<app::Timeline> timeline = app::showTimeline(here);
  if (!timeline) {
    std::fprintf(stderr, "bench_seek: no TIDEPOOL.MOD beside the program\n");
    return 1;
  }
  int processor = sched_getcpu();
  HeadlessRuns headless;
  if (processor < 0 || !headless.start(self, processor)) {
    std::fprintf(stderr, "bench_seek: cannot start the headless runs\n");
    return 1;
  }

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
  cpu_set_t set = onlyProcessor(processor);
  pthread_setaffinity_np(machine.native_handle(), sizeof set, &set);
  clockid_t machineCpu;
  pthread_getcpuclockid(machine.native_handle(), &machineCpu);
  // The show begins paced from power-on: wait for the answer, from which positions count.
  while (transport.landings() == 0 && transport.position() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));

  uint64_t landings = 0;
  auto seek = [&](int target) {
    watch.awaited = ++landings;
    auto start = Clock::now();
    double cpu = cpuSeconds(machineCpu);
    transport.seekTo(target * kUnitsPerSecond);
    Clock::time_point at;
    double cpuAt;
    watch.waitFor(landings, at, cpuAt);
    return Sample{seconds(at - start), cpuAt - cpu};
  };
  auto headlessRun = [&](int target, Sample& h) {
    pacer.setPaused(true);
    bool ok = headless.run(target, h);
    pacer.setPaused(false);
    return ok;
  };
  // Every round goes from the last target to the first, as the ones after the first do.
  seek(kTargets[std::size(kTargets) - 1]);

  const std::size_t n = std::size(kTargets);
  Figures wall(n), cpu(n);
  double load[3] = {};
  getloadavg(load, 3);
  std::printf("%d rounds on processor %d, load average %.2f %.2f %.2f\n", rounds, processor, load[0], load[1], load[2]);
  std::printf("%8s %10s %12s %7s %14s %9s\n", "target", "seek (s)", "headless (s)", "ratio", "rounds", "cpu ratio");
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < n; ++i) {
      Sample s, h;
      bool ok = true;
      if ((r + i) % 2 == 0) {
        s = seek(kTargets[i]);
        ok = headlessRun(kTargets[i], h);
      } else {
        ok = headlessRun(kTargets[i], h);
        s = seek(kTargets[i]);
      }
      if (!ok) {
        std::fprintf(stderr, "bench_seek: the headless runs stopped\n");
        return 1;
      }
      wall.add(i, s.wall, h.wall);
      cpu.add(i, s.cpu, h.cpu);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  pacer.powerOff();
  machine.join();

  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> headlessWall;
    for (std::size_t r = 0; r < wall.seeks[i].size(); ++r) headlessWall.push_back(wall.seeks[i][r] / wall.ratios[i][r]);
    auto [lo, hi] = std::minmax_element(wall.ratios[i].begin(), wall.ratios[i].end());
    char spread[32];
    std::snprintf(spread, sizeof spread, "%.3f-%.3f", *lo, *hi);
    std::printf("%8s %10.4f %12.4f %7.3f %14s %9.3f\n", app::formatPosition(kTargets[i] * kUnitsPerSecond).c_str(),
                median(wall.seeks[i]), median(headlessWall), median(wall.ratios[i]), spread, median(cpu.ratios[i]));
  }
  getloadavg(load, 3);
  std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  wall.report("wall time");
  cpu.report("processor time");
  return 0;
}

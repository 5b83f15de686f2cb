// The whole show on the exact machine, without pictures or files, as `tidepool --headless
// --keys 2x` runs it: its speed as a multiple of real time (the counter x_real_time; its median
// over five runs is the figure), and its time as a multiple of its floor (bench/show_floor.h),
// the two timed in turn in each run (show_over_floor, with the load average beside it; and
// show_over_floor_cpu, the same from the thread's processor time, which a crowded machine
// disturbs far less than the wall time, since time spent waiting for a core is not counted).
//
// The floor's work is counted from a run of the show: the link wraps the three functions that
// do it (see CMakeLists.txt), so each call passes through a counter here on its way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include "app/run.h"
#include "bench/show_floor.h"
#include "platform/pc/gf1/gf1_voice.h"
#include "platform/pc/machine.h"
#include "scenes/cloud/cloud_renderer.h"
#include "scenes/sinedots/sine_dots.h"
#include "shell/entry.h"

namespace {

show_floor::WorkCounts counted;

}  // namespace

// The wrapped functions, by their link names.
extern "C" {
void __real__Z9stampDotsv();
void __wrap__Z9stampDotsv() {
  counted.stamps += uint64_t(std::min<int>(dotVariant.pointCount, kDotRecords));
  __real__Z9stampDotsv();
}
void __real__Z14drawCloudFrameP10CloudPointRK11CloudCameraR11DotListPair(CloudPoint*, const CloudCamera&, DotListPair&);
void __wrap__Z14drawCloudFrameP10CloudPointRK11CloudCameraR11DotListPair(CloudPoint* cloud, const CloudCamera& camera,
                                                                          DotListPair& lists) {
  ++counted.cloudFrames;
  __real__Z14drawCloudFrameP10CloudPointRK11CloudCameraR11DotListPair(cloud, camera, lists);
}
void __real__ZN8platform3gf15Voice6renderERKSt5arrayIaLm1048576EEPfm(platform::gf1::Voice*, const platform::gf1::Dram&, float*,
                                                                     std::size_t);
void __wrap__ZN8platform3gf15Voice6renderERKSt5arrayIaLm1048576EEPfm(platform::gf1::Voice* voice, const platform::gf1::Dram& dram,
                                                                     float* mix, std::size_t frames) {
  // A voice whose position or volume moves is mixed frame by frame; a still one adds a constant.
  if (voice->wave.moving() || voice->volume.moving()) counted.voiceFrames += frames;
  __real__ZN8platform3gf15Voice6renderERKSt5arrayIaLm1048576EEPfm(voice, dram, mix, frames);
}
}

namespace {

// The show as headless runs it; gives its emulated length in seconds.
double runShow() {
  app::RunSettings settings;
  settings.machine.keys = "2x";
  app::Run run(settings);
  run.run(&runProgram);
  return double(platform::toMicroseconds(run.machine().now())) / 1e6;
}

void inBuildDirectory() {
  // The benchmark sits in the build directory, beside TIDEPOOL.MOD and OBJECTS.DAT.
  std::filesystem::current_path(std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

void wholeShow(benchmark::State& state) {
  inBuildDirectory();
  double emulated = 0;
  for (auto _ : state) emulated += runShow();
  state.counters["x_real_time"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
  state.counters["show_seconds"] = emulated / double(state.iterations());
}
// Five runs: the machine is shared, and the median of five says more than one run.
BENCHMARK(wholeShow)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kSecond)->UseRealTime();

// The processor time the calling thread has used so far, in seconds.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Each run: the show, then its floor with the counts of that very run. The time reported is
// the show's; floor_seconds the floor's; show_over_floor their ratio.
void showOverFloor(benchmark::State& state) {
  inBuildDirectory();
  static show_floor::Sink sink;
  static const show_floor::Places places;
  for (auto _ : state) {
    counted = {};
    const double showCpuStart = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    runShow();
    const auto showEnd = std::chrono::steady_clock::now();
    const double showCpu = threadSeconds() - showCpuStart;
    const show_floor::WorkCounts counts = counted;
    const double floorCpuStart = threadSeconds();
    const show_floor::FloorTimes parts = show_floor::runFloor(sink, places, counts);
    const double floorCpu = threadSeconds() - floorCpuStart;
    benchmark::DoNotOptimize(sink.checksum());
    const double show = std::chrono::duration<double>(showEnd - start).count();
    const double floor = parts.total();
    state.SetIterationTime(show);
    state.counters["floor_seconds"] = floor;
    state.counters["floor_stamps_s"] = parts.stamps;
    state.counters["floor_cloud_s"] = parts.cloud;
    state.counters["floor_mix_s"] = parts.mix;
    state.counters["show_over_floor"] = show / floor;
    state.counters["show_over_floor_cpu"] = showCpu / floorCpu;
    state.counters["stamps"] = double(counts.stamps);
    state.counters["cloud_frames"] = double(counts.cloudFrames);
    state.counters["voice_frames"] = double(counts.voiceFrames);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
  }
}
BENCHMARK(showOverFloor)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();

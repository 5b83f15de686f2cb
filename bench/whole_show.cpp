// The whole show on the exact machine, without pictures or files, as `tidepool --headless
// --keys 2x` runs it: its speed as a multiple of real time (the counter x_real_time; its median
// over five runs is the figure).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/run.h"
#include "platform/pc/machine.h"
#include "shell/entry.h"

namespace {

void wholeShow(benchmark::State& state) {
  // The benchmark sits in the build directory, beside TIDEPOOL.MOD and OBJECTS.DAT.
  std::filesystem::current_path(std::filesystem::read_symlink("/proc/self/exe").parent_path());
  double emulated = 0;
  for (auto _ : state) {
    app::RunSettings settings;
    settings.machine.keys = "2x";
    app::Run run(settings);
    run.run(&runProgram);
    emulated += double(platform::toMicroseconds(run.machine().now())) / 1e6;
  }
  state.counters["x_real_time"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
  state.counters["show_seconds"] = emulated / double(state.iterations());
}
// Five runs: the machine is shared, and the median of five says more than one run.
BENCHMARK(wholeShow)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Rendering a module to a 48 kHz WAV file: modrender --wav (our loader, player, card and
// resampler on the virtual machine) beside openmpt123 (Debian's reference player) on the same
// module, each as a multiple of real time, and the ratio of the two.
//
//   bench_render_speed [MODULE]   (default: TIDEPOOL.MOD, else FIXTURE.MOD, beside this program)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string gModule;
double gSpeed[2] = {0, 0};  // × real time: modrender, openmpt123

std::filesystem::path buildDir() { return std::filesystem::canonical("/proc/self/exe").parent_path(); }

// Seconds of sound in a 16-bit stereo 48 kHz WAV file (its data follows a 44-byte header).
double wavSeconds(const std::string& path) {
  std::error_code e;
  auto bytes = std::filesystem::file_size(path, e);
  return e || bytes < 44 ? 0.0 : double(bytes - 44) / (48000.0 * 4);
}

void renderWith(benchmark::State& state, const std::string& command, const std::string& out) {
  double seconds = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    seconds += wavSeconds(out);
  }
  state.counters["xRealTime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
  std::remove(out.c_str());
}

void BM_ModrenderWav(benchmark::State& state) {
  std::string out = (std::filesystem::temp_directory_path() / "bench-modrender.wav").string();
  renderWith(state, (buildDir() / "modrender").string() + " " + gModule + " --wav " + out + " 2>/dev/null", out);
}
BENCHMARK(BM_ModrenderWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Openmpt123Wav(benchmark::State& state) {
  if (std::system("command -v openmpt123 >/dev/null") != 0) {
    state.SkipWithError("openmpt123 is not installed");
    return;
  }
  std::string out = (std::filesystem::temp_directory_path() / "bench-openmpt123.wav").string();
  renderWith(state, "openmpt123 --batch --quiet --no-float --samplerate 48000 --force -o " + out + " " + gModule + " >/dev/null 2>&1",
             out);
}
BENCHMARK(BM_Openmpt123Wav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the xRealTime counters to print the ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("xRealTime");
      if (it == r.counters.end()) continue;
      if (r.benchmark_name().find("Modrender") != std::string::npos) gSpeed[0] = it->second;
      if (r.benchmark_name().find("Openmpt") != std::string::npos) gSpeed[1] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) {
    gModule = std::filesystem::absolute(argv[1]).string();
  } else {
    gModule = (buildDir() / "TIDEPOOL.MOD").string();
    if (!std::filesystem::exists(gModule)) gModule = (buildDir() / "FIXTURE.MOD").string();
  }
  std::printf("module: %s\n", gModule.c_str());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gSpeed[0] > 0 && gSpeed[1] > 0) {
    std::printf("modrender --wav at %.0f x real time, openmpt123 at %.0f x: ratio %.2f\n", gSpeed[0], gSpeed[1], gSpeed[0] / gSpeed[1]);
  }
  benchmark::Shutdown();
  return 0;
}

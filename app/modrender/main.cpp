// modrender FILE [--seconds S] [--trace OUT|-] [--wav OUT]
//
// Plays any MOD file with the show's own loader and player on the virtual machine, as fast as
// the processor allows. Without --seconds it plays until the song first jumps back to an
// order position it has already played, or for 20 minutes of emulated time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/run_outputs.h"
#include "render.h"
#include "wav_output.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr int kSignalExitBase = 128;

const char kUsageText[] = "usage: modrender FILE [--seconds S] [--trace OUT|-] [--wav OUT]\n"
                          "  --seconds S   play S seconds (above 0, at most 21600: what a WAV file holds)\n";

struct Arguments {
  std::string module;
  double seconds = 0;
  std::string trace;  // "" none, "-" standard output
  std::string wav;    // "" none: the card's output, 48 kHz stereo 16-bit
};

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        error = std::string(option) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--seconds") {
      const char* v = value("--seconds");
      if (!v) return false;
      char* end = nullptr;
      args.seconds = std::strtod(v, &end);
      if (!end || *end || !modrender::validSeconds(args.seconds)) {
        error = std::string("--seconds wants a number of seconds above 0 and at most ") +
                std::to_string(int(modrender::kLongestSeconds)) + ", not \"" + v + "\"";
        return false;
      }
    } else if (a == "--trace") {
      const char* v = value("--trace");
      if (!v) return false;
      args.trace = v;
    } else if (a == "--wav") {
      const char* v = value("--wav");
      if (!v) return false;
      args.wav = v;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsageText, stdout);
      std::exit(0);
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (args.module.empty()) {
      args.module = a;
    } else {
      error = "one module at a time";
      return false;
    }
  }
  if (args.module.empty()) error = "no module given";
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!parse(argc, argv, args, error)) {
    std::fprintf(stderr, "modrender: %s\n%s", error.c_str(), kUsageText);
    return kUsage;
  }
  if (std::FILE* probe = std::fopen(args.module.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    std::fprintf(stderr, "modrender: cannot open %s: %s\n", args.module.c_str(), std::strerror(errno));
    return kFailure;
  }
  if (std::filesystem::is_directory(args.module)) {
    std::fprintf(stderr, "modrender: cannot open %s: it is a directory\n", args.module.c_str());
    return kFailure;
  }

  // Outputs are opened before the run changes to the module's directory.
  modrender::RenderOptions options;
  options.modulePath = std::filesystem::absolute(args.module).string();
  options.seconds = args.seconds;
  std::FILE* trace = nullptr;
  if (args.trace == "-") {
    trace = stdout;
  } else if (!args.trace.empty()) {
    trace = std::fopen(args.trace.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "modrender: cannot write %s: %s\n", args.trace.c_str(), std::strerror(errno));
      return kFailure;
    }
  }
  options.trace = trace;
  std::unique_ptr<modrender::WavOutput> wav;
  if (!args.wav.empty()) {
    wav = std::make_unique<modrender::WavOutput>(std::filesystem::absolute(args.wav).string());
    options.outputs.push_back(wav.get());
  }
  static char traceBuffer[1 << 16];
  if (trace) std::setvbuf(trace, traceBuffer, _IOFBF, sizeof traceBuffer);

  platform::stopRunsOnSignals();
  modrender::RenderResult result = modrender::renderModule(options);
  bool traceWritten = true;
  if (trace) {
    traceWritten = std::fflush(trace) == 0 && !std::ferror(trace);
    if (trace != stdout && std::fclose(trace) != 0) traceWritten = false;
  }
  if (!result.loaded) {
    std::fprintf(stderr, "modrender: %s is not a module this player can load (player error %u)\n", args.module.c_str(),
                 unsigned(result.playerError));
    return kFailure;
  }
  if (wav) {
    if (!wav->ok()) {
      std::fprintf(stderr, "modrender: %s\n", wav->error().c_str());
      return kFailure;
    }
    std::fprintf(stderr, "modrender: %s: %s\n", args.wav.c_str(), wav->levelReport().c_str());
  }
  if (!traceWritten) {
    std::fprintf(stderr, "modrender: could not write the trace %s\n", args.trace == "-" ? "to standard output" : args.trace.c_str());
    return kFailure;
  }
  if (result.stopSignal) {
    std::fprintf(stderr, "modrender: stopped by SIG%s after %.1f s; the files written so far are complete\n",
                 sigabbrev_np(result.stopSignal), result.seconds);
    return kSignalExitBase + result.stopSignal;
  }
  return 0;
}

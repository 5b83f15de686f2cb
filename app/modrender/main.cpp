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
#include <vector>

#include "app/command_line.h"
#include "app/run_outputs.h"
#include "render.h"
#include "wav_output.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsage = 2;
constexpr int kSignalExitBase = 128;

struct Arguments {
  std::string module;
  double seconds = 0;
  std::string trace;  // "" none, "-" standard output
  std::string wav;    // "" none: the card's output, 48 kHz stereo 16-bit
  bool help = false;
};

const std::vector<platform::Option<Arguments>> kOptions = {
    {"seconds", "S", "play this long (emulated seconds, above 0 and at most 21600: what a WAV file holds)",
     [](Arguments& a, const char* v) -> std::string {
       char* end = nullptr;
       a.seconds = std::strtod(v, &end);
       if (!end || *end || !modrender::validSeconds(a.seconds)) {
         return std::string("--seconds wants a number of seconds above 0 and at most ") +
                std::to_string(int(modrender::kLongestSeconds)) + ", not \"" + v + "\"";
       }
       return "";
     }},
    {"trace", "OUT|-", "one line per tick to OUT (- for standard output)",
     [](Arguments& a, const char* v) { a.trace = v; return std::string(); }},
    {"wav", "OUT", "what the card plays, 48 kHz stereo 16-bit, and its peak and RMS level",
     [](Arguments& a, const char* v) { a.wav = v; return std::string(); }},
    {"help", nullptr, "this text",
     [](Arguments& a, const char*) { a.help = true; return std::string(); },
     'h'},
};

std::string usage() { return "usage: modrender FILE " + platform::optionSynopsis(kOptions) + "\n"; }

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
  std::vector<std::string> operands;
  error = platform::parseCommandLine(kOptions, argc, argv, args, operands);
  if (!error.empty() || args.help) return error.empty();
  if (operands.size() > 1) {
    error = "one module at a time";
  } else if (operands.empty()) {
    error = "no module given";
  } else {
    args.module = operands.front();
  }
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!parse(argc, argv, args, error)) {
    std::fprintf(stderr, "modrender: %s\n%s", error.c_str(), usage().c_str());
    return kUsage;
  }
  if (args.help) {
    std::printf("%s\nPlays FILE with the show's loader and player on the virtual machine, as fast as the\n"
                "processor allows; without --seconds until the song first jumps back to an order position\n"
                "it has already played, or for 20 minutes of emulated time.\n\n%s",
                usage().c_str(), platform::optionHelp(kOptions).c_str());
    return 0;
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

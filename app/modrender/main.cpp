// modrender [options] FILE
//
// Plays any MOD file with the show's own loader and player on the exact machine, as fast as
// the processor allows. Without --seconds it plays until the song first jumps back to an
// order position it has already played, or for 20 minutes of emulated time.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/progress.h"
#include "app/run.h"
#include "app/run_files.h"
#include "player/module_loader.h"
#include "module_check.h"
#include "render.h"

#ifndef TIDEPOOL_VERSION
#define TIDEPOOL_VERSION "?"
#endif

namespace {

constexpr int kFailure = app::kExitFailure;
constexpr int kUsage = app::kExitUsage;

struct Arguments {
  std::string module;
  double seconds = 0;
  std::string trace;  // "" none, "-" standard output
  std::string wav;    // "" none: the card's output, 48 kHz stereo 16-bit
  int volumePercent = 100;
  bool force = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

const std::vector<app::Option<Arguments>> kOptions = {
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
    {"trace", "OUT", "one line per tick to OUT (- for standard output)",
     [](Arguments& a, const char* v) { a.trace = v; return std::string(); }},
    {"wav", "OUT", "the card's output, 48 kHz stereo 16-bit (- for standard output); its peak and RMS level are reported",
     [](Arguments& a, const char* v) { a.wav = v; return std::string(); }},
    {"volume", "PERCENT", "loudness of the sound file (default 100)",
     [](Arguments& a, const char* v) -> std::string {
       char* end = nullptr;
       long n = std::strtol(v, &end, 10);
       if (!*v || *end || n < 0 || n > 400) return std::string("--volume wants a percentage from 0 to 400, not \"") + v + "\"";
       a.volumePercent = int(n);
       return "";
     }},
    {"force", nullptr, "play a file that does not look like a module",
     [](Arguments& a, const char*) { a.force = true; return std::string(); }},
    {"quiet", nullptr, "no progress line",
     [](Arguments& a, const char*) { a.quiet = true; return std::string(); }},
    {"help", nullptr, "this text",
     [](Arguments& a, const char*) { a.help = true; return std::string(); },
     'h'},
    {"version", nullptr, "the program's version",
     [](Arguments& a, const char*) { a.version = true; return std::string(); }},
};

std::string usage() { return "usage: " + app::programName() + " [options] FILE (see --help)\n"; }

std::string helpText() {
  return "usage: " + app::programName() +
         " [options] FILE\n"
         "\n"
         "Plays a MOD file (31 samples with M.K., FLT4, 6CHN, 8CHN or OCTA, or 15 samples) with the\n"
         "show's own loader and player on an emulated PC, as fast as the processor allows. Without\n"
         "--seconds it plays until the song first jumps back to an order position it has already\n"
         "played, or for 20 minutes of emulated time.\n"
         "\n" +
         app::optionHelp(kOptions) +
         "\n"
         "An option's value may also follow an equals sign (--seconds=30); after -- every word is\n"
         "the file. Exit status: 0 when played, 1 when a file cannot be read or written or is not a\n"
         "module, 2 for a wrong command line.\n";
}

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
  std::vector<std::string> operands;
  error = app::parseCommandLine(kOptions, argc, argv, args, operands);
  if (!error.empty() || args.help || args.version) return error.empty();
  if (operands.size() > 1) {
    error = "one module at a time";
  } else if (operands.empty()) {
    error = "no module given";
  } else if (args.trace == "-" && args.wav == "-") {
    error = "--trace - and --wav - cannot both go to standard output";
  } else if (std::string shared = app::sharedOutput({{"--trace", args.trace}, {"--wav", args.wav}}); !shared.empty()) {
    error = shared + ": each output needs a file of its own";
  } else {
    args.module = operands.front();
  }
  return error.empty();
}

// The loader's refusal in words.
std::string playerErrorText(uint16_t error) {
  switch (error) {
    case playerErrorCode::cannotOpen: return "the player cannot open it";
    case playerErrorCode::notAModule: return "it is shorter than the header of its layout";
    case playerErrorCode::noMemory: return "its patterns and samples do not fit in the player's memory";
    default: return "player error " + std::to_string(error);
  }
}

// Why the player refuses the module at `path` ("" when it loads): a load alone, with no output.
std::string whyNotLoaded(const std::string& path) {
  constexpr double kJustTheLoad = 0.001;  // seconds of replay after it
  modrender::RenderOptions load;
  load.modulePath = path;
  load.seconds = kJustTheLoad;
  load.progress = false;
  modrender::RenderResult result = modrender::renderModule(load);
  return result.loaded ? "" : playerErrorText(result.playerError);
}

}  // namespace

int main(int argc, char** argv) {
  app::setProgramName(argc > 0 ? argv[0] : nullptr);
  const char* gName = app::programName().c_str();
  Arguments args;
  std::string error;
  if (!parse(argc, argv, args, error)) {
    std::fprintf(stderr, "%s: %s\n%s", gName, error.c_str(), usage().c_str());
    return kUsage;
  }
  if (args.help) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (args.version) {
    std::printf("%s (tidepool) %s\n", gName, TIDEPOOL_VERSION);
    return 0;
  }
  // A FIFO would hold the player's open for good, a device never end: regular files only.
  if (std::string why = app::whyNotReadable(args.module); !why.empty()) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", gName, args.module.c_str(), why.c_str());
    return kFailure;
  }
  if (!args.force) {
    std::string why = modrender::whyNotAModule(args.module);
    if (!why.empty()) {
      std::fprintf(stderr, "%s: %s is not a module: %s (--force plays it anyway)\n", gName, args.module.c_str(),
                   why.c_str());
      return kFailure;
    }
  }

  // Loaded once before any output is opened, so that a module the player refuses leaves the
  // files named for the output as they were.
  if (std::string why = whyNotLoaded(args.module); !why.empty()) {
    std::fprintf(stderr, "%s: %s is not a module this player can load: %s\n", gName, args.module.c_str(), why.c_str());
    return kFailure;
  }

  modrender::RenderOptions options;
  options.modulePath = args.module;
  options.seconds = args.seconds;
  options.progress = !args.quiet;
  options.wavPath = args.wav;
  options.volumePercent = args.volumePercent;
  std::FILE* trace = nullptr;
  if (args.trace == "-") {
    trace = stdout;
  } else if (!args.trace.empty()) {
    trace = std::fopen(args.trace.c_str(), "w");
    if (!trace) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", gName, args.trace.c_str(), std::strerror(errno));
      return kFailure;
    }
  }
  options.trace = trace;
  static char traceBuffer[1 << 16];
  if (trace) std::setvbuf(trace, traceBuffer, _IOFBF, sizeof traceBuffer);

  app::stopRunsOnSignals();
  modrender::RenderResult result = modrender::renderModule(options);
  bool traceWritten = true;
  if (trace) {
    traceWritten = std::fflush(trace) == 0 && !std::ferror(trace);
    if (trace != stdout && std::fclose(trace) != 0) traceWritten = false;
  }
  if (result.exitCode != 0 && !result.loaded) return result.exitCode;  // a file that cannot be written, said
  if (!result.loaded) {
    std::fprintf(stderr, "%s: %s is not a module this player can load: %s\n", gName, args.module.c_str(),
                 playerErrorText(result.playerError).c_str());
    return kFailure;
  }
  if (!result.levels.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", gName, args.wav == "-" ? "standard output" : args.wav.c_str(),
                 result.levels.c_str());
  }
  if (!traceWritten) {
    std::fprintf(stderr, "%s: could not write the trace %s\n", gName,
                 args.trace == "-" ? "to standard output" : args.trace.c_str());
    return kFailure;
  }
  return result.exitCode;
}

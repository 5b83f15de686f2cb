// modrender [options] FILE
//
// Plays any MOD file with the show's own loader and player on the virtual machine, as fast as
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

#include "module_check.h"
#include "render.h"
#include "wav_output.h"

#ifndef TIDEPOOL_VERSION
#define TIDEPOOL_VERSION "?"
#endif

namespace {

// The name the program was started by: modrender in the build, tidepool-modrender installed.
const char* gName = "modrender";

constexpr int kFailure = 1;
constexpr int kUsage = 2;

const char kUsageText[] = "usage: %s [options] FILE (see --help)\n";

const char kHelpText[] =
    "usage: %s [options] FILE\n"
    "\n"
    "Plays a MOD file (31 samples with M.K., FLT4, 6CHN, 8CHN or OCTA, or 15 samples) with the\n"
    "show's own loader and player on an emulated PC, as fast as the processor allows. Without\n"
    "--seconds it plays until the song first jumps back to an order position it has already\n"
    "played, or for 20 minutes of emulated time.\n"
    "\n"
    "  --seconds S       play S seconds of emulated time\n"
    "  --trace OUT       one line per tick to OUT (- for standard output)\n"
    "  --wav OUT         the card's output, 48 kHz stereo 16-bit (- for standard output);\n"
    "                    its peak and RMS level are reported\n"
    "  --volume PERCENT  loudness of the sound file (default 100)\n"
    "  --force           play a file that does not look like a module\n"
    "  --quiet           no progress line\n"
    "  --help            this text\n"
    "  --version         the program's version\n"
    "\n"
    "An option's value may also follow an equals sign (--seconds=30); after -- every word is\n"
    "the file. Exit status: 0 when played, 1 when a file cannot be read or written or is not a\n"
    "module, 2 for a wrong command line.\n";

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

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
  bool optionsOver = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool isOption = !optionsOver && a.size() > 1 && a[0] == '-';
    if (isOption && a == "--") {
      optionsOver = true;
      continue;
    }
    if (!isOption) {
      if (!args.module.empty()) {
        error = "one module at a time";
        return false;
      }
      args.module = a;
      continue;
    }
    std::optional<std::string> inlineValue;
    if (std::size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = a.substr(eq + 1);
      a.resize(eq);
    }
    bool valueTaken = false;
    auto value = [&](const char* option) -> const char* {
      valueTaken = true;
      if (inlineValue) return inlineValue->c_str();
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
      if (!*v || *end || !(args.seconds > 0) || args.seconds > 24 * 3600) {
        error = std::string("--seconds wants a positive number, not \"") + v + "\"";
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
    } else if (a == "--volume") {
      const char* v = value("--volume");
      if (!v) return false;
      char* end = nullptr;
      long percent = std::strtol(v, &end, 10);
      if (!*v || *end || percent < 0 || percent > 400) {
        error = std::string("--volume wants a percentage from 0 to 400, not \"") + v + "\"";
        return false;
      }
      args.volumePercent = int(percent);
    } else if (a == "--force") {
      args.force = true;
    } else if (a == "--quiet") {
      args.quiet = true;
    } else if (a == "--help" || a == "-h") {
      args.help = true;
    } else if (a == "--version") {
      args.version = true;
    } else {
      error = "unknown option " + a;
      return false;
    }
    if (inlineValue && !valueTaken) {
      error = "option " + a + " takes no value";
      return false;
    }
  }
  if (args.help || args.version) return true;
  if (args.module.empty()) error = "no module given";
  else if (args.trace == "-" && args.wav == "-") error = "--trace - and --wav - cannot both go to standard output";
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    gName = slash ? slash + 1 : argv[0];
  }
  Arguments args;
  std::string error;
  if (!parse(argc, argv, args, error)) {
    std::fprintf(stderr, "%s: %s\n", gName, error.c_str());
    std::fprintf(stderr, kUsageText, gName);
    return kUsage;
  }
  if (args.help) {
    std::printf(kHelpText, gName);
    return 0;
  }
  if (args.version) {
    std::printf("%s (tidepool) %s\n", gName, TIDEPOOL_VERSION);
    return 0;
  }
  if (std::FILE* probe = std::fopen(args.module.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", gName, args.module.c_str(), std::strerror(errno));
    return kFailure;
  }
  if (std::filesystem::is_directory(args.module)) {
    std::fprintf(stderr, "%s: cannot open %s: it is a directory\n", gName, args.module.c_str());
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

  modrender::RenderOptions options;
  options.modulePath = args.module;
  options.seconds = args.seconds;
  options.progress = !args.quiet && isatty(STDERR_FILENO);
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
  std::unique_ptr<modrender::WavOutput> wav;
  if (!args.wav.empty()) {
    wav = std::make_unique<modrender::WavOutput>(args.wav, args.volumePercent);
    options.outputs.push_back(wav.get());
  }
  static char traceBuffer[1 << 16];
  if (trace) std::setvbuf(trace, traceBuffer, _IOFBF, sizeof traceBuffer);

  modrender::RenderResult result = modrender::renderModule(options);
  if (trace && trace != stdout) std::fclose(trace);
  if (!result.loaded) {
    std::fprintf(stderr, "%s: %s is not a module this player can load (player error %u)\n", gName, args.module.c_str(),
                 unsigned(result.playerError));
    return kFailure;
  }
  if (wav) {
    if (!wav->ok()) {
      std::fprintf(stderr, "%s: %s\n", gName, wav->error().c_str());
      return kFailure;
    }
    std::fprintf(stderr, "%s: %s: %s\n", gName, args.wav == "-" ? "standard output" : args.wav.c_str(),
                 wav->levelReport().c_str());
  }
  return 0;
}

// modrender [options] FILE...
//
// Plays MOD files with the show's own loader and player on the exact machine: to the sound
// device, paced by it, with a display and keys on a terminal; or, with --wav, --flac or
// --trace, into files as fast as the processor allows. Without --seconds a song plays until it
// first jumps back to an order position it has already played, or for 20 minutes of emulated
// time.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/progress.h"
#include "app/run.h"
#include "app/run_files.h"
#include "player/module_loader.h"
#include "module_check.h"
#include "play.h"
#include "render.h"

#ifndef TIDEPOOL_VERSION
#define TIDEPOOL_VERSION "?"
#endif

namespace {

constexpr int kFailure = app::kExitFailure;
constexpr int kUsage = app::kExitUsage;
constexpr double kNormalLufs = -16.0;  // --normalize's integrated loudness

struct Arguments {
  std::vector<std::string> modules;
  double seconds = 0;
  std::string trace;  // "" none, "-" standard output
  std::string wav;    // "" none: the card's output, 48 kHz stereo 16-bit
  std::string flac;   // the same as FLAC
  int volumePercent = 100;
  int startOrder = 0;
  bool shuffle = false;
  bool repeat = false;
  bool verbose = false;
  bool normalize = false;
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
    {"wav", "OUT", "the card's output, 48 kHz stereo 16-bit (- for standard output; FLAC for a name ending in .flac); its peak and RMS level are reported",
     [](Arguments& a, const char* v) { a.wav = v; return std::string(); }},
    {"flac", "OUT", "the same as FLAC (- for standard output)",
     [](Arguments& a, const char* v) { a.flac = v; return std::string(); }},
    {"start-order", "N", "start the song at order position N (0 is the first)",
     [](Arguments& a, const char* v) {
       return app::wholeNumber(v, 0, 127, a.startOrder, std::string("--start-order wants a position from 0 to 127, not \"") + v + "\"");
     }},
    {"shuffle", nullptr, "play the files in a random order",
     [](Arguments& a, const char*) { a.shuffle = true; return std::string(); }},
    {"repeat", nullptr, "play the list again and again",
     [](Arguments& a, const char*) { a.repeat = true; return std::string(); }},
    {"verbose", nullptr, "say which sound device plays, and its statistics at the end; with a sound file, its integrated loudness (EBU R128) and true peak",
     [](Arguments& a, const char*) { a.verbose = true; return std::string(); }},
    {"normalize", nullptr, "with --wav or --flac: bring the file to -16 LUFS integrated loudness (renders twice)",
     [](Arguments& a, const char*) { a.normalize = true; return std::string(); }},
    {"volume", "PERCENT", "loudness of the sound file (default 100)",
     [](Arguments& a, const char* v) {
       return app::wholeNumber(v, 0, 400, a.volumePercent, std::string("--volume wants a percentage from 0 to 400, not \"") + v + "\"");
     }},
    {"force", nullptr, "play a file that does not look like a module",
     [](Arguments& a, const char*) { a.force = true; return std::string(); }},
    {"quiet", nullptr, "no progress line when rendering to files",
     [](Arguments& a, const char*) { a.quiet = true; return std::string(); }},
    {"help", nullptr, "this text",
     [](Arguments& a, const char*) { a.help = true; return std::string(); },
     'h'},
    {"version", nullptr, "the program's version",
     [](Arguments& a, const char*) { a.version = true; return std::string(); }},
};

std::string usage() { return "usage: " + app::programName() + " [options] FILE... (see --help)\n"; }

std::string helpText() {
  return "usage: " + app::programName() +
         " [options] FILE...\n"
         "\n"
         "Plays MOD files (31 samples with M.K., FLT4, 6CHN, 8CHN or OCTA, or 15 samples) with the\n"
         "show's own loader and player on an emulated PC: to the sound device, one after the other,\n"
         "with a display on a terminal (keys: space pause, left/right 5 s back/forward, n/p next/\n"
         "previous file, +/- volume, q quit); or, with --wav, --flac or --trace, one file into\n"
         "sound files as fast as the processor allows. Without --seconds a song plays until it first\n"
         "jumps back to an order position it has already played, or for 20 minutes of emulated time.\n"
         "XM, S3M, IT and MTM files are refused.\n"
         "\n" +
         app::optionHelp(kOptions) +
         "\n"
         "An option's value may also follow an equals sign (--seconds=30); after -- every word is\n"
         "a file. Exit status: 0 when played, 1 when a file cannot be read or written or is not a\n"
         "module (the others are played), 2 for a wrong command line.\n";
}

bool parse(int argc, char** argv, Arguments& args, std::string& error) {
  std::vector<std::string> operands;
  error = app::parseCommandLine(kOptions, argc, argv, args, operands);
  if (!error.empty() || args.help || args.version) return error.empty();
  bool toFiles = !args.trace.empty() || !args.wav.empty() || !args.flac.empty();
  int toStdout = (args.trace == "-") + (args.wav == "-") + (args.flac == "-");
  if (operands.empty()) {
    error = "no module given";
  } else if (toFiles && operands.size() > 1) {
    error = "--wav, --flac and --trace render one module at a time";
  } else if (args.normalize && args.wav.empty() && args.flac.empty()) {
    error = "--normalize wants --wav or --flac";
  } else if (!args.wav.empty() && !args.flac.empty()) {
    error = "--wav and --flac cannot both be given";
  } else if (toStdout > 1) {
    error = "only one of --trace, --wav and --flac can go to standard output";
  } else if (std::string shared = app::sharedOutput({{"--trace", args.trace}, {"--wav", args.wav}, {"--flac", args.flac}});
             !shared.empty()) {
    error = shared + ": each output needs a file of its own";
  } else {
    args.modules = operands;
  }
  return error.empty();
}

// Whether `path` can be played, saying on standard error why not: a folder or a file that
// cannot be read (the system's reason), another tracker's format, a file that is no module.
bool playable(const std::string& path, bool force) {
  const char* program = app::programName().c_str();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path.c_str(), std::strerror(EISDIR));
    return false;
  }
  // A FIFO would hold the player's open for good, a device never end: regular files only.
  if (std::string why = app::whyNotReadable(path); !why.empty()) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path.c_str(), why.c_str());
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path.c_str(), std::strerror(errno));
    return false;
  }
  std::vector<uint8_t> head(1084);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  std::string why = modrender::whyNotAModule(path);
  if (!modrender::otherFormat(head).empty() && why.rfind("format not supported", 0) == 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), why.c_str());
    return false;
  }
  if (!force && !why.empty()) {
    std::fprintf(stderr, "%s: %s is not a module: %s (--force plays it anyway)\n", program, path.c_str(), why.c_str());
    return false;
  }
  return true;
}

// Every file in turn (in a random order with --shuffle, again and again with --repeat), to the
// sound device; n and p move through the list. A file that fails is skipped: status 1 at the end.
int playAll(const Arguments& args) {
  app::stopRunsOnSignals();
  std::vector<std::string> list = args.modules;
  std::mt19937 random{std::random_device{}()};
  if (args.shuffle) std::shuffle(list.begin(), list.end(), random);
  modrender::Player player(args.volumePercent, args.startOrder, args.seconds, args.verbose);
  bool failed = false;
  int count = int(list.size());
  for (int i = 0; i < count;) {
    modrender::PlayEnd end = modrender::PlayEnd::Failed;
    if (playable(list[std::size_t(i)], args.force)) end = player.play(list[std::size_t(i)], i, count);
    if (end == modrender::PlayEnd::Signal) return app::kExitSignalBase + player.exitSignal();
    if (end == modrender::PlayEnd::Quit) break;
    if (end == modrender::PlayEnd::Failed) failed = true;
    if (end == modrender::PlayEnd::Previous) {
      i = std::max(0, i - 1);
      continue;
    }
    if (++i == count && args.repeat && !failed) {
      if (args.shuffle) std::shuffle(list.begin(), list.end(), random);
      i = 0;
    }
  }
  return failed ? kFailure : 0;
}

// Why the player refuses the module at `path` ("" when it loads): a load alone, with no output.
std::string whyNotLoaded(const std::string& path) {
  constexpr double kJustTheLoad = 0.001;  // seconds of replay after it
  modrender::RenderOptions load;
  load.modulePath = path;
  load.seconds = kJustTheLoad;
  load.progress = false;
  modrender::RenderResult result = modrender::renderModule(load);
  return result.loaded ? "" : modrender::playerErrorText(result.playerError);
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
  if (args.wav.empty() && args.flac.empty() && args.trace.empty()) return playAll(args);
  const std::string& module = args.modules.front();
  if (!playable(module, args.force)) return kFailure;

  // Loaded once before any output is opened, so that a module the player refuses leaves the
  // files named for the output as they were.
  if (std::string why = whyNotLoaded(module); !why.empty()) {
    std::fprintf(stderr, "%s: %s is not a module this player can load: %s\n", gName, module.c_str(), why.c_str());
    return kFailure;
  }

  modrender::RenderOptions options;
  options.modulePath = module;
  options.seconds = args.seconds;
  options.progress = !args.quiet;
  options.wavPath = args.flac.empty() ? args.wav : args.flac;
  options.flac = !args.flac.empty();
  options.startOrder = args.startOrder;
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
  options.measureLoudness = args.verbose || args.normalize;
  if (args.normalize) {
    // The same render unheard first, for its loudness; then the file at the gain that brings
    // it to the target (the limiter still holds the peaks).
    modrender::RenderOptions measure = options;
    measure.wavPath.clear();
    measure.trace = nullptr;
    measure.progress = false;
    modrender::RenderResult first = modrender::renderModule(measure);
    if (first.stopSignal) return app::kExitSignalBase + first.stopSignal;
    if (first.loaded && std::isfinite(first.loudnessLufs))
      options.gain = std::pow(10.0, (kNormalLufs - first.loudnessLufs) / 20.0);
  }
  modrender::RenderResult result = modrender::renderModule(options);
  bool traceWritten = true;
  if (trace) {
    traceWritten = std::fflush(trace) == 0 && !std::ferror(trace);
    if (trace != stdout && std::fclose(trace) != 0) traceWritten = false;
  }
  if (result.exitCode != 0 && !result.loaded) return result.exitCode;  // a file that cannot be written, said
  if (!result.loaded) {
    std::fprintf(stderr, "%s: %s is not a module this player can load: %s\n", gName, module.c_str(),
                 modrender::playerErrorText(result.playerError).c_str());
    return kFailure;
  }
  if (result.startBeyondSong) {
    std::fprintf(stderr, "%s: %s: --start-order %d is beyond the song's last position\n", gName, module.c_str(),
                 args.startOrder);
    return kFailure;
  }
  if (!result.levels.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", gName, options.wavPath == "-" ? "standard output" : options.wavPath.c_str(),
                 result.levels.c_str());
  }
  if (!traceWritten) {
    std::fprintf(stderr, "%s: could not write the trace %s\n", gName,
                 args.trace == "-" ? "to standard output" : args.trace.c_str());
    return kFailure;
  }
  return result.exitCode;
}

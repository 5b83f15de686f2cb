#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/data_directory.h"
#include "app/recorder.h"

namespace platform {

namespace {

bool parseInt(const char* text, long long min, long long max, long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (*end || v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace

std::string helpText() {
  return
      "usage: tidepool [options]\n"
      "\n"
      "Runs the demonstration on an emulated PC, in a window with sound unless --headless.\n"
      "The options configure only the machine; the program itself reads none.\n"
      "\n"
      "  --headless              virtual machine: no window, no audio device, deterministic\n"
      "  --data DIR              the folder the emulated DOS runs in, where TIDEPOOL.MOD and\n"
      "                          OBJECTS.DAT are (default: the current directory if it holds\n"
      "                          them, else the program's directory, else the installed data)\n"
      "  --keys STR              keystrokes, each typed 0.5 s into a key wait\n"
      "  --screenshot N:FILE     save the picture of refresh N as PNG (repeatable)\n"
      "  --trace FILE            event log, one line per event (- for standard output)\n"
      "  --wav FILE              the card's output, 48 kHz stereo 16-bit (- for standard output)\n"
      "  --volume PERCENT        loudness of the sound, window and files alike (default 100)\n"
      "  --card-port HEX         the card sits at this port only (210 to 260; default: answers\n"
      "                          at whichever of 210..250 is chosen at the port question)\n"
      "  --no-card               no sound card: the show runs silently\n"
      "  --audio-latency MS      target latency of the sound output (default 30)\n"
      "  --memory KIB            size of the block the program is loaded into (default 600)\n"
      "  --fullscreen            start in fullscreen (Alt+Enter or F11 toggles)\n"
      "  --scale N               window size: N times 320x240\n"
      "  --scene NAME            start watching at a scene: the show runs as fast as it can up\n"
      "                          to there, then on in real time (morph, pictures, sinedots,\n"
      "                          cubes, discs, tunnel)\n"
      "  --from-cue N            the same, from the moment the music gives cue N\n"
      "  --record FILE           record the show (headless) to FILE.mkv, .mp4 or .webm through\n"
      "                          ffmpeg: 1440x1080, 70.086 frames per second, 48 kHz stereo;\n"
      "                          with --scene or --from-cue from there on\n"
      "  --seconds S             with --record: record only S seconds\n"
      "  --record-fps 60         record at 60 frames per second, mixing the refreshes\n"
      "  --no-blend              on a display that is not at 70 Hz, show each host frame's\n"
      "                          newest refresh instead of mixing the refreshes it covers\n"
      "  --verbose               report what the devices granted\n"
      "  --quiet                 no progress bar\n"
      "  --help                  this text\n"
      "  --version               the program's version\n"
      "\n"
      "An option's value may also follow an equals sign: --keys=2x.\n"
      "Keys in the window: Alt+Enter / F11 fullscreen, Ctrl+F5 screenshot, Pause pauses.\n"
      "\n"
      "Exit status: the program's own (0 when the show ends normally), 1 when a file cannot\n"
      "be read or written, 2 for a wrong command line, 3 when a --headless run waits for a\n"
      "key after the --keys have run out.\n";
}

std::optional<LaunchOptions> parseOptions(int argc, char** argv, std::string& error) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      if (i + 1 < argc) {
        error = std::string("tidepool takes no file arguments, not ") + argv[i + 1] + " (see --help)";
        return std::nullopt;
      }
      break;
    }
    // --name=value gives the value in the same word.
    std::optional<std::string> inlineValue;
    if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = arg.substr(eq + 1);
      arg.resize(eq);
    }
    bool valueTaken = false;
    auto value = [&](const char* name) -> const char* {
      valueTaken = true;
      if (inlineValue) return inlineValue->c_str();
      if (i + 1 >= argc) {
        error = std::string("option ") + name + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    long long n = 0;
    if (arg == "--data") {
      const char* v = value("--data");
      if (!v) return std::nullopt;
      if (!*v) {
        error = "--data takes a directory";
        return std::nullopt;
      }
      o.dataDirectory = v;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--volume") {
      const char* v = value("--volume");
      if (!v) return std::nullopt;
      if (!parseInt(v, 0, 400, n)) {
        error = "--volume takes a percentage from 0 to 400";
        return std::nullopt;
      }
      o.card.volumePercent = int(n);
    } else if (arg == "--seconds") {
      const char* v = value("--seconds");
      if (!v) return std::nullopt;
      if (!parseInt(v, 1, 24 * 3600, n)) {
        error = "--seconds takes a whole number of seconds from 1";
        return std::nullopt;
      }
      o.recordSeconds = int(n);
    } else if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--keys") {
      const char* v = value("--keys");
      if (!v) return std::nullopt;
      o.machine.keys = v;
    } else if (arg == "--screenshot") {
      const char* v = value("--screenshot");
      if (!v) return std::nullopt;
      const char* colon = std::strchr(v, ':');
      std::string number = colon ? std::string(v, colon) : std::string();
      if (!colon || !colon[1] || !parseInt(number.c_str(), 0, 1LL << 40, n)) {
        error = "--screenshot takes N:FILE.png";
        return std::nullopt;
      }
      o.screenshots.push_back({n, colon + 1});
    } else if (arg == "--trace") {
      const char* v = value("--trace");
      if (!v) return std::nullopt;
      o.machine.tracePath = v;
    } else if (arg == "--memory") {
      const char* v = value("--memory");
      if (!v) return std::nullopt;
      if (!parseInt(v, 1, 640, n)) {
        error = "--memory takes a size in KiB from 1 to 640";
        return std::nullopt;
      }
      o.machine.memoryKiB = uint32_t(n);
    } else if (arg == "--wav") {
      const char* v = value("--wav");
      if (!v) return std::nullopt;
      o.card.wavPath = v;
    } else if (arg == "--card-port") {
      const char* v = value("--card-port");
      if (!v) return std::nullopt;
      char* end = nullptr;
      long port = std::strtol(v, &end, 16);
      if (!*v || *end || !validCardPort(port)) {
        error = "--card-port takes a hexadecimal port from 210 to 260 in steps of 10";
        return std::nullopt;
      }
      o.card.port = uint16_t(port);
    } else if (arg == "--no-card") {
      o.card.present = false;
    } else if (arg == "--audio-latency") {
      const char* v = value("--audio-latency");
      if (!v) return std::nullopt;
      if (!parseInt(v, 5, 500, n)) {
        error = "--audio-latency takes milliseconds from 5 to 500";
        return std::nullopt;
      }
      o.audioLatencyMs = int(n);
    } else if (arg == "--fullscreen") {
      o.fullscreen = true;
    } else if (arg == "--scale") {
      const char* v = value("--scale");
      if (!v) return std::nullopt;
      if (!parseInt(v, 1, 16, n)) {
        error = "--scale takes a whole number from 1 to 16";
        return std::nullopt;
      }
      o.scale = int(n);
    } else if (arg == "--scene") {
      const char* v = value("--scene");
      if (!v) return std::nullopt;
      o.startPoint = startAtScene(v);
      if (!o.startPoint) {
        error = "--scene takes one of " + sceneNames();
        return std::nullopt;
      }
    } else if (arg == "--from-cue") {
      const char* v = value("--from-cue");
      if (!v) return std::nullopt;
      if (!parseInt(v, 1, 255, n) || !(o.startPoint = startAtCue(int(n)))) {
        error = "--from-cue takes a cue from 1 to 255";
        return std::nullopt;
      }
    } else if (arg == "--record") {
      const char* v = value("--record");
      if (!v) return std::nullopt;
      if (recordingContainer(v).empty()) {
        error = "--record takes a file name ending in .mkv, .mp4 or .webm";
        return std::nullopt;
      }
      o.recordPath = v;
    } else if (arg == "--record-fps") {
      const char* v = value("--record-fps");
      if (!v) return std::nullopt;
      if (!parseInt(v, 60, 60, n)) {
        error = "--record-fps takes 60 (without it: the native 70.086)";
        return std::nullopt;
      }
      o.recordFps = int(n);
    } else if (arg == "--no-blend") {
      o.blend = false;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      o.showHelp = true;
    } else if (arg == "--version") {
      o.showVersion = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg + " (see --help)";
      return std::nullopt;
    } else {
      error = "tidepool takes no file arguments, not " + arg + " (see --help)";
      return std::nullopt;
    }
    if (inlineValue && !valueTaken) {
      error = "option " + arg + " takes no value";
      return std::nullopt;
    }
  }
  if (o.recordSeconds && o.recordPath.empty()) {
    error = "--seconds is the length of a --record stretch";
    return std::nullopt;
  }
  if (o.card.wavPath == "-" && o.machine.tracePath == "-") {
    error = "--wav - and --trace - cannot both go to standard output";
    return std::nullopt;
  }
  bool recording = !o.recordPath.empty();
  if (recording) o.headless = true;
  // Printed text goes to standard output too, unless a file goes there.
  o.machine.mirrorPrintToStdout = o.headless && !recording && o.card.wavPath != "-" && o.machine.tracePath != "-";
  if (recording) {
    o.recordStart = o.startPoint;
    o.startPoint.reset();
  }
  if (o.headless && o.startPoint) {
    error = "--scene and --from-cue start the window part-way; --headless has no window";
    return std::nullopt;
  }
  return o;
}

int runHeadless(const LaunchOptions& options, ProgramEntry entry) {
  Machine machine(options.machine);
  if (!options.machine.tracePath.empty() && !machine.trace().enabled()) {
    std::fprintf(stderr, "tidepool: cannot write the trace file %s\n", options.machine.tracePath.c_str());
    return 1;
  }
  SoundHardware sound(machine, options.card);
  if (!sound.ok()) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    return 1;
  }
  ScreenshotWriter screenshots(options.screenshots);
  machine.addFrameListener(&screenshots);
  int code = machine.run(entry);
  screenshots.reportMissing();
  if (!sound.finish(machine.now())) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    if (code == 0) code = 1;
  }
  return code;
}

int runLauncher(int argc, char** argv, ProgramEntry entry) {
  std::string error;
  auto options = parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    return kExitUsage;
  }
  if (options->showHelp) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (options->showVersion) {
    std::printf("tidepool %s\n", TIDEPOOL_VERSION);
    return 0;
  }
  DataDirectory data = findDataDirectory(options->dataDirectory);
  if (!options->dataDirectory.empty() && !std::filesystem::is_directory(data.path)) {
    std::fprintf(stderr, "tidepool: --data %s: not a directory\n", data.path.c_str());
    return 1;
  }
  if (!data.missing.empty()) std::fprintf(stderr, "tidepool: %s\n", describeMissing(data).c_str());
  options->machine.dataDirectory = data.path;
  if (!options->recordPath.empty()) return runRecording(*options, entry);
  return options->headless ? runHeadless(*options, entry) : runWindowed(*options, entry);
}

}  // namespace platform

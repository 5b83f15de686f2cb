#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/recorder.h"
#include "app/run_outputs.h"

namespace platform {

namespace {

constexpr const char* kShowModule = "TIDEPOOL.MOD";  // where the show reads its music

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
      "  --keys STR              keystrokes, each typed 0.5 s into a key wait\n"
      "  --screenshot N:FILE     save the picture of refresh N as PNG (repeatable)\n"
      "  --trace FILE            event log, one line per event (- for standard output)\n"
      "  --wav FILE              the card's output, 48 kHz stereo 16-bit\n"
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
      "                          ffmpeg: 1440x1080, 70.086 frames per second, 48 kHz stereo\n"
      "  --record-fps 60         record at 60 frames per second, mixing the refreshes\n"
      "  --no-blend              on a display that is not at 70 Hz, show each host frame's\n"
      "                          newest refresh instead of mixing the refreshes it covers\n"
      "  --time-limit S          without a window: stop after S s of emulated time (default\n"
      "                          1800) with exit code 3, saying where the show stood\n"
      "  --verbose               report what the devices granted, and a wait of a minute\n"
      "                          or more for a cue\n"
      "  --help                  this text\n"
      "  --version               the program's version\n"
      "\n"
      "Keys in the window: Alt+Enter / F11 fullscreen, Ctrl+F5 screenshot.\n"
      "Exit codes: 0 the show ended, 1 its fatal message or a file that failed, 2 a bad option\n"
      "or --keys ran out, 3 the time limit, 130/143 stopped by SIGINT/SIGTERM (files complete).\n";
}

std::optional<LaunchOptions> parseOptions(int argc, char** argv, std::string& error) {
  LaunchOptions o;
  long long timeLimitSeconds = kDefaultTimeLimitSeconds;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        error = std::string("option ") + name + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    long long n = 0;
    if (arg == "--headless") {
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
    } else if (arg == "--time-limit") {
      const char* v = value("--time-limit");
      if (!v) return std::nullopt;
      if (!parseInt(v, 1, kLongestTimeLimitSeconds, n)) {
        error = "--time-limit takes seconds of emulated time from 1 to " + std::to_string(kLongestTimeLimitSeconds);
        return std::nullopt;
      }
      timeLimitSeconds = n;
    } else if (arg == "--no-blend") {
      o.blend = false;
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      o.showHelp = true;
    } else if (arg == "--version") {
      o.showVersion = true;
    } else {
      error = "unknown option " + arg + " (see --help)";
      return std::nullopt;
    }
  }
  if (!o.recordPath.empty() && o.startPoint) {
    error = "--record records the whole show; it does not take --scene or --from-cue";
    return std::nullopt;
  }
  if (!o.recordPath.empty()) o.headless = true;
  // Without a window the printed text, fatal messages included, is only seen on a terminal.
  o.machine.mirrorPrintToStdout = o.headless;
  // A window is closed by its user; a run without one ends at the latest at its time limit.
  if (o.headless) o.machine.timeLimit = timeLimitSeconds * kUnitsPerSecond;
  o.machine.reportLongWaits = o.verbose;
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
  stopRunsOnSignals();
  int code = machine.run(entry);
  return finishOutputs(code, machine, sound, screenshots);
}

int runLauncher(int argc, char** argv, ProgramEntry entry) {
  std::string error;
  auto options = parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    return 2;
  }
  if (options->showHelp) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (options->showVersion) {
    std::printf("tidepool %s\n", TIDEPOOL_VERSION);
    return 0;
  }
  if (options->startPoint) {
    if (auto why = unreachableCue(*options->startPoint, kShowModule)) {
      std::fprintf(stderr, "tidepool: --from-cue %d: %s\n", options->startPoint->cue, why->c_str());
      return 2;
    }
  }
  if (!options->recordPath.empty()) return runRecording(*options, entry);
  return options->headless ? runHeadless(*options, entry) : runWindowed(*options, entry);
}

}  // namespace platform

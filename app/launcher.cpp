/*
 * Runs the program from its command line: parses the options, checks them against each other and
 * against the data folder, then starts a recording, a headless run or a window. One option table
 * drives both parsing and --help, its rows writing into a LaunchOptions. parseOptions settles
 * conflicts between options, runSettings turns the result into what a Run needs, and runLauncher
 * makes the checks that need the data files. Help and version end before the settings file or the
 * data folder is looked at.
 */
#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/command_line.h"
#include "app/data_directory.h"
#include "app/recorder.h"
#include "app/remembered_settings.h"
#include "app/run_files.h"
#include "app/timeline.h"
#include "platform/host/sound/audio_output.h"

namespace app {

using namespace platform;

namespace {

// A driver's or device's name, which the settings file will hold on a line of its own.
std::string audioName(const char* value, std::string& out, const char* option) {
  std::string why = whyNotAName(value);
  if (!why.empty()) return std::string(option) + " " + why;
  out = value;
  return "";
}

using LaunchOption = Option<LaunchOptions>;

// Every option of the program, in the order --help lists them.
const std::vector<LaunchOption>& launchOptions() {
  // Built once, on the first call, so parsing and help use the same rows. A row whose second field
  // is nullptr is a flag, and its function gets nullptr as the value. The other functions get a
  // string that may be empty, as with --data=, so they can read *v without a null check. Where two
  // options write the same field, the later one on the command line wins.
  static const std::vector<LaunchOption> table = {
      {"headless", nullptr, "exact machine: no window, no audio device, deterministic",
       [](LaunchOptions& o, const char*) { o.headless = true; return std::string(); }},
      {"data", "DIR",
       "the folder the emulated DOS runs in, where TIDEPOOL.MOD and OBJECTS.DAT are (default: the current "
       "directory if it holds them, else the program's directory, else the installed data)",
       [](LaunchOptions& o, const char* v) -> std::string {
         if (!*v) return "--data takes a directory";
         o.dataDirectory = v;
         return "";
       }},
      {"keys", "STR", "keystrokes, each typed 0.5 s into a key wait",
       [](LaunchOptions& o, const char* v) { o.machine.keys = v; return std::string(); }},
      {"screenshot", "N:FILE", "save the picture of refresh N as PNG (repeatable)",
       [](LaunchOptions& o, const char* v) -> std::string {
         // The first colon splits the value, so the file name may hold others: 120:a.png gives
         // refresh 120 and a.png. parseInt refuses an empty number, and the test of colon[1] an
         // empty file name.
         const char* colon = std::strchr(v, ':');
         std::string number = colon ? std::string(v, colon) : std::string();
         long long n = 0;
         if (!colon || !colon[1] || !parseInt(number.c_str(), 0, 1LL << 40, n)) return "--screenshot takes N:FILE.png";
         o.screenshots.push_back({n, colon + 1});
         return "";
       }},
      {"trace", "FILE", "event log, one line per event (- for standard output)",
       [](LaunchOptions& o, const char* v) { o.tracePath = v; return std::string(); }},
      {"wav", "FILE", "the card's output, 48 kHz stereo 16-bit (FLAC for a name ending in .flac; - for standard output)",
       [](LaunchOptions& o, const char* v) { o.wavPath = v; return std::string(); }},
      {"volume", "PERCENT", "loudness of the sound, window and files alike (default 100)",
       [](LaunchOptions& o, const char* v) {
         return wholeNumber(v, 0, kMostVolumePercent, o.card.volumePercent, "--volume takes a percentage from 0 to 400");
       }},
      {"card-port", "HEX",
       "the card sits at this port only (210 to 260; default: answers at whichever of 210..250 is chosen at the "
       "port question)",
       [](LaunchOptions& o, const char* v) -> std::string {
         char* end = nullptr;
         // The whole word has to be hexadecimal: 220 is read as 0x220, while 22g leaves `end` on
         // the g and is refused. An empty word would leave *end at zero, so it is tested by
         // itself.
         long port = std::strtol(v, &end, 16);
         if (!*v || *end || !validCardPort(port)) {
           return "--card-port takes a hexadecimal port from 210 to 260 in steps of 10";
         }
         o.card.port = uint16_t(port);
         return "";
       }},
      {"no-card", nullptr, "no sound card: the show runs silently",
       [](LaunchOptions& o, const char*) { o.card.present = false; return std::string(); }},
      {"audio-latency", "MS", "target latency of the sound output (default 30)",
       [](LaunchOptions& o, const char* v) {
         return wholeNumber(v, 5, 500, o.audioLatencyMs, "--audio-latency takes milliseconds from 5 to 500");
       }},
      {"audio-driver", "NAME",
       "the window's sound through this SDL audio driver (pipewire, pulseaudio, alsa, ...; \"\" for SDL's choice; "
       "SDL_AUDIODRIVER in the environment outranks it)",
       [](LaunchOptions& o, const char* v) { return audioName(v, o.audioDriver, "--audio-driver"); }},
      {"audio-device", "NAME", "the window's sound on this device, as --list-audio-devices names it (\"\" for the default)",
       [](LaunchOptions& o, const char* v) { return audioName(v, o.audioDevice, "--audio-device"); }},
      {"list-audio-devices", nullptr, "list the audio drivers and the devices of the one chosen, then end",
       [](LaunchOptions& o, const char*) { o.listAudioDevices = true; return std::string(); }},
      {"memory", "KIB", "size of the block the program is loaded into (default 600)",
       [](LaunchOptions& o, const char* v) {
         return wholeNumber(v, 1, 640, o.machine.memoryKiB, "--memory takes a size in KiB from 1 to 640");
       }},
      {"fullscreen", nullptr, "start in fullscreen (Alt+Enter or F11 toggles)",
       [](LaunchOptions& o, const char*) { o.fullscreen = true; return std::string(); }},
      {"scale", "N", "window size: N times 320x240",
       [](LaunchOptions& o, const char* v) {
         o.windowSize = {};  // over a remembered size
         return wholeNumber(v, 1, kMostScale, o.scale, "--scale takes a whole number from 1 to 16");
       }},
      {"scene", "NAME",
       "start watching at a scene: the show runs as fast as it can up to there, then on in real time (" +
           sceneNames() + ")",
       [](LaunchOptions& o, const char* v) -> std::string {
         // --scene, --from-cue and --start-at share startPoint, so the last one given decides the
         // start. A name that is no scene leaves it empty and is refused.
         o.startPoint = startAtScene(v);
         if (!o.startPoint) return "--scene takes one of " + sceneNames();
         return "";
       }},
      {"from-cue", "N", "the same, from the moment the music gives cue N",
       [](LaunchOptions& o, const char* v) -> std::string {
         long long n = 0;
         // The range is checked first, so startAtCue sees only 1 to 255; an empty result from it
         // is refused as well.
         if (!parseInt(v, 1, 255, n) || !(o.startPoint = startAtCue(int(n)))) return "--from-cue takes a cue from 1 to 255";
         return "";
       }},
      {"start-at", "M:SS",
       "the same, from this far after the port question was answered (M:SS, or seconds; also for --record, "
       "and with --headless for --wav)",
       [](LaunchOptions& o, const char* v) -> std::string {
         std::optional<EmuTime> at = parsePosition(v);
         if (!at) return std::string("--start-at takes a position as M:SS or seconds, such as 1:40 or 100");
         o.startPoint = startAtPosition(*at);
         // Kept as typed for runLauncher's message about a start beyond the end of the show.
         o.startAtText = v;
         return "";
       }},
      {"record", "FILE",
       "record the show (headless) to FILE.mkv, .mp4 or .webm through ffmpeg: 1440x1080, 70.086 frames per "
       "second, 48 kHz stereo; with --scene or --from-cue from there on",
       [](LaunchOptions& o, const char* v) -> std::string {
         if (recordingContainer(v).empty()) return "--record takes a file name ending in .mkv, .mp4 or .webm";
         o.recordPath = v;
         return "";
       }},
      {"seconds", "S", "with --record, --wav or --headless: only S seconds (from the start, or from --scene / --from-cue / --start-at)",
       [](LaunchOptions& o, const char* v) {
         return wholeNumber(v, 1, 24 * 3600, o.recordSeconds, "--seconds takes a whole number of seconds from 1");
       }},
      {"record-fps", "60", "record at 60 frames per second, mixing the refreshes",
       [](LaunchOptions& o, const char* v) {
         // Both bounds are 60, so that is the one value accepted; without the option recordFps
         // keeps its default.
         return wholeNumber(v, 60, 60, o.recordFps, "--record-fps takes 60 (without it: the native 70.086)");
       }},
      {"no-blend", nullptr,
       "on a display that is not at 70 Hz, show each host frame's newest refresh instead of mixing the refreshes "
       "it covers",
       [](LaunchOptions& o, const char*) { o.blend = false; return std::string(); }},
      {"blend", nullptr, "mix the refreshes a host frame covers (the default; undoes a remembered --no-blend)",
       [](LaunchOptions& o, const char*) { o.blend = true; return std::string(); }},
      {"no-config", nullptr, "neither read nor write the window's settings file",
       [](LaunchOptions& o, const char*) { o.noConfig = true; return std::string(); }},
      {"time-limit", "S",
       "without a window: stop after S s of emulated time (default 1800) with exit code 4, saying where the show "
       "stood",
       [](LaunchOptions& o, const char* v) {
         return wholeNumber(v, 1, kLongestTimeLimitSeconds, o.timeLimitSeconds,
                            "--time-limit takes seconds of emulated time from 1 to 86400");
       }},
      {"verbose", nullptr, "report what the devices granted, and a wait of more than a minute for a cue",
       [](LaunchOptions& o, const char*) { o.verbose = true; return std::string(); }},
      {"quiet", nullptr, "no progress bar",
       [](LaunchOptions& o, const char*) { o.quiet = true; return std::string(); }},
      {"help", nullptr, "this text",
       [](LaunchOptions& o, const char*) { o.showHelp = true; return std::string(); },
       'h'},
      {"version", nullptr, "the program's version",
       [](LaunchOptions& o, const char*) { o.showVersion = true; return std::string(); }},
  };
  return table;
}

}  // namespace

std::string helpText() {
  // Only the option list comes from the table. The keys, the settings file and the exit codes are
  // written out here and have to be kept in step with the code by hand.
  return "usage: tidepool [options]\n"
         "\n"
         "Runs the demonstration on an emulated PC, in a window with sound unless --headless.\n"
         "The options configure only the machine; the program itself reads none.\n"
         "\n" +
         optionHelp(launchOptions()) +
         "\n"
         "An option's value may also follow an equals sign: --keys=2x.\n"
         "Keys in the window (never typed into the emulated PC): Alt+Enter / F11 fullscreen,\n"
         "Ctrl+F5 screenshot, Space / Pause pause and resume, Left / Right 5 s back / on\n"
         "(with Shift 30 s), Page Up / Page Down the scene before / after, Home the start,\n"
         "+ / - volume, M mute; a click or drag on the bar (shown on a mouse move) seeks.\n"
         "\n"
         "A window remembers fullscreen, its size, the volume, its own volume (+ / -), blending and\n"
         "the sound driver and device in $XDG_CONFIG_HOME/tidepool/tidepool.conf\n"
         "(~/.config/tidepool/tidepool.conf), written when it closes; the options override the\n"
         "file. --headless and --record runs never read it.\n"
         "\n"
         "Exit status: 0 the show ended, 1 its fatal message or a file that failed, 2 a wrong\n"
         "command line, 3 a --headless run waiting for a key after the --keys ran out, 4 the time\n"
         "limit, 130/143/129 stopped by SIGINT/SIGTERM/SIGHUP (files complete; a recording stopped\n"
         "before its first frame leaves none).\n";
}

std::optional<LaunchOptions> parseOptions(int argc, char** argv, std::string& error, const LaunchOptions& defaults) {
  // Starts from `defaults`, so an option not given keeps the value handed in. On an error the
  // half-filled copy is dropped, and the caller gets nullopt with the reason in `error`.
  LaunchOptions o = defaults;
  std::vector<std::string> operands;
  error = parseCommandLine(launchOptions(), argc, argv, o, operands);
  // The program takes no operands, so even a word after -- is refused.
  if (error.empty() && !operands.empty()) error = "unexpected argument " + operands.front() + " (see --help)";
  if (!error.empty()) return std::nullopt;
  // A length of 0 means none was given, as the option itself accepts nothing below 1.
  if (o.recordSeconds && o.recordPath.empty() && o.wavPath.empty() && !o.headless) {
    error = "--seconds is the length of a --record, --wav or --headless run";
    return std::nullopt;
  }
  if (o.wavPath == "-" && o.tracePath == "-") {
    error = "--wav - and --trace - cannot both go to standard output";
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> outputs = {
      {"--trace", o.tracePath}, {"--wav", o.wavPath}, {"--record", o.recordPath}};
  // Screenshots enter one by one, so that a clash between two of them counts as much as one with
  // --trace, --wav or --record.
  for (const Screenshot& shot : o.screenshots) outputs.push_back({"--screenshot", shot.path});
  if (std::string shared = sharedOutput(outputs); !shared.empty()) {
    error = shared + ": each output needs a file of its own";
    return std::nullopt;
  }
  bool recording = !o.recordPath.empty();
  // A recording runs headless, but its start moves to recordStart and startPoint is emptied. This
  // has to come before the next check: --record a.mkv --scene NAME passes because startPoint is
  // empty by then, while --headless --scene NAME is refused for its negative position. A
  // --start-at point carries a position of 0 or more, so --headless accepts it.
  if (recording) {
    o.headless = true;
    o.recordStart = o.startPoint;
    o.startPoint.reset();
  }
  if (o.headless && o.startPoint && o.startPoint->position < 0) {
    error = "--scene and --from-cue start the window part-way; --headless has no window";
    return std::nullopt;
  }
  return o;
}

RunSettings runSettings(const LaunchOptions& o) {
  // Times in a Run are emulated units, so a limit of 1800 s becomes 1800 * kUnitsPerSecond. Only
  // headless runs get one; for a window timeLimit keeps its default.
  RunSettings s;
  s.machine = o.machine;
  s.card = o.card;
  s.tracePath = o.tracePath;
  // Without a window the printed text, fatal messages included, is only seen on a terminal,
  // unless a file goes to standard output.
  s.mirrorPrint = o.headless && o.wavPath != "-" && o.tracePath != "-";
  // A window is closed by its user; a run without one ends at the latest at its time limit.
  if (o.headless) s.timeLimit = o.timeLimitSeconds * kUnitsPerSecond;
  s.reportLongWaits = o.verbose;
  // A recording bounds its stretch itself, from wherever the stretch begins; a run with a start
  // point is bounded once it gets there (boundFrom).
  if (o.recordPath.empty() && o.recordSeconds > 0 && !o.startPoint) s.endAt = o.recordSeconds * kUnitsPerSecond;
  return s;
}

EmuTime boundFrom(const LaunchOptions& o, Run& run, EmuTime from) {
  // Gives 0 when there is nothing to bound, which a caller tells apart by testing for more than 0.
  // With --seconds 5 and `from` at 100 s, the run is set to end at 105 s of emulated time.
  if (o.recordSeconds <= 0 || !o.recordPath.empty()) return 0;
  run.setEndAt(from + o.recordSeconds * kUnitsPerSecond);
  return run.endAt();
}

int runHeadless(const LaunchOptions& options, ProgramEntry entry) {
  Run run(runSettings(options));
  // --start-at: the sound file holds the show from there on as a window that seeks there plays
  // it, to the sample: converted from there, faded in.
  bool reached = !options.startPoint;
  // With a start point this answers false until the point is reached and true from then on;
  // without one it stays empty.
  std::function<bool()> soundFrom;
  if (options.startPoint) soundFrom = [&reached] { return reached; };
  RunFiles files(run, options.wavPath, options.screenshots, false, soundFrom);
  if (!run.ready()) return kExitFailure;
  if (options.startPoint) {
    run.whenReached(*options.startPoint, [&reached, &files, &run, &options] {
      EmuTime now = run.machine().now();
      // Sound up to the point is rendered while soundFrom still answers false. Setting `reached`
      // first would let sound from before the point count as part of the file.
      run.sound().renderUpTo(now);
      reached = true;
      // --seconds counts from the start of the refresh the point is reached in; the sound file,
      // which begins at the point itself, ends there to the sample.
      EmuTime from = run.machine().refresh() * kRefreshPeriod;
      // `now` may lie inside the refresh. If the point is reached 10 ms after the refresh began,
      // with --seconds 5, the run ends at from + 5 s and the sound kept is 5 s - 10 ms = 4.99 s.
      // An end of 0 means no --seconds, and the sound is not cut.
      if (EmuTime end = boundFrom(options, run, from); end > 0) files.keepSound(0, end - now);
      if (options.verbose) {
        char at[64];
        std::snprintf(at, sizeof at, "from refresh %lld, %.3f s after the answer", static_cast<long long>(run.machine().refresh()),
                      double(toMicroseconds(from - run.answeredAt())) / 1e6);
        run.say(at);
      }
    });
  }
  stopRunsOnSignals();
  return run.finish(run.run(entry));
}

namespace {

// --list-audio-devices: what --audio-driver and --audio-device may name.
int printAudioDevices(const LaunchOptions& options) {
  platform::AudioDevices list = platform::listAudioDevices(options.audioDriver);
  std::string drivers;
  for (const std::string& d : list.drivers) drivers += (drivers.empty() ? "" : ", ") + d;
  std::printf("audio drivers (--audio-driver NAME): %s\n", drivers.c_str());
  // The driver names are already printed by now, so a user whose driver does not start still sees
  // what else to choose.
  if (!list.error.empty()) {
    std::fprintf(stderr, "tidepool: no audio driver starts: %s\n", list.error.c_str());
    return kExitFailure;
  }
  std::printf("devices of %s (--audio-device NAME):\n", list.driver.c_str());
  for (const std::string& d : list.devices) std::printf("  %s\n", d.c_str());
  // An unlisted driver and an empty list are told apart: the first cannot name its devices, the
  // second has none to name.
  if (!list.listed) std::printf("  (this driver does not name them: it plays on its default device)\n");
  else if (list.devices.empty()) std::printf("  (none)\n");
  return 0;
}

}  // namespace

int runLauncher(int argc, char** argv, ProgramEntry entry) {
  setProgramName(argc > 0 ? argv[0] : nullptr);
  std::string error;
  auto options = parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tidepool: %s\n", error.c_str());
    return kExitUsage;
  }
  // --help and --version go before the checks that follow, but only on a command line that parsed:
  // a wrong option beside them still ends in the usage error.
  if (options->showHelp) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (options->showVersion) {
    std::printf("tidepool %s\n", TIDEPOOL_VERSION);
    return 0;
  }
  // Every input is checked before any output is opened: a refused one leaves the files as they were.
  if (!options->headless) options = rememberedOptions(argc, argv, *options);
  // Comes after the remembered settings are taken in, so that a remembered driver counts when none
  // is given. With --headless or --record they are not read.
  if (options->listAudioDevices) return printAudioDevices(*options);
  DataDirectory data = findDataDirectory(options->dataDirectory);
  DataCheck check = checkDataDirectory(data);
  // A refusal ends the run here, while missing files and warnings are only reported and the run
  // goes on with data.path.
  if (!check.refusal.empty()) {
    std::fprintf(stderr, "tidepool: %s\n", check.refusal.c_str());
    return kExitFailure;
  }
  if (!data.missing.empty()) std::fprintf(stderr, "tidepool: %s\n", describeMissing(data).c_str());
  for (const std::string& warning : check.warnings) std::fprintf(stderr, "tidepool: %s\n", warning.c_str());
  options->machine.dataDirectory = data.path;
  // A recording has its start in recordStart and other runs have theirs in startPoint, so the
  // check takes whichever is set. It has to follow the search for the data folder, because the cue
  // is checked against the module file in that folder.
  if (const std::optional<StartPoint>& point = options->startPoint ? options->startPoint : options->recordStart) {
    if (auto why = unreachableCue(*point, (std::filesystem::path(data.path) / kShowModule).string())) {
      std::fprintf(stderr, "tidepool: --from-cue %d: %s\n", point->cue, why->c_str());
      return kExitUsage;
    }
  }
  if (const std::optional<StartPoint>& point = options->startPoint ? options->startPoint : options->recordStart;
      point && point->position >= 0) {
    // Without a timeline this check is skipped. For a show of 5:00, a start at 5:00 itself is
    // accepted and 5:01 is refused.
    std::optional<Timeline> timeline = showTimeline(data.path);
    if (timeline && point->position > timeline->length) {
      std::fprintf(stderr, "tidepool: --start-at %s: the show is over at %s\n", options->startAtText.c_str(),
                   formatPosition(timeline->length).c_str());
      return kExitUsage;
    }
  }
  // Tested first, as parseOptions has set headless for a recording too and the next line would
  // send it to runHeadless.
  if (!options->recordPath.empty()) return runRecording(*options, entry);
  return options->headless ? runHeadless(*options, entry) : runWindowed(*options, entry);
}

}  // namespace app

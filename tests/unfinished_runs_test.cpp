// Runs that cannot finish as planned: a show that makes no progress, outputs that cannot be
// written, SIGINT in the middle, an ffmpeg that dies. Each says so, exits with its own code and
// leaves whole files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/launcher.h"
#include "app/recorder.h"
#include "app/start_point.h"
#include "app/transport.h"
#include "platform/host/window/host_pacer.h"
#include "platform/host/picture/ffmpeg_pipe.h"
#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "tests/support/mod_writer.h"
#include "tests/support/test_machine.h"
#include "video/screen.h"

namespace {

using testing_support::ScratchDirectory;

constexpr int kRefreshesPerSecond = 70;

std::optional<app::LaunchOptions> parse(std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "tidepool");
  return app::parseOptions(int(args.size()), const_cast<char**>(args.data()), error);
}

app::LaunchOptions options(std::vector<const char*> args) {
  std::string error;
  auto o = parse(std::move(args), error);
  EXPECT_TRUE(o) << error;
  return o ? *o : app::LaunchOptions{};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}


// A small program: mode 13h, a changing colour for `seconds`, then DOS exit 0.
int gSeconds = 2;
void shortShow() {
  pc::biosSetVideoMode(0x13);
  for (int r = 0; r < gSeconds * kRefreshesPerSecond; ++r) {
    pc::vgaFill(0, uint8_t(r), kScreenBytes);
    waitVerticalRetrace();
  }
  pc::dosExit(0);
}

// What the program does at refresh 35 of the run it is in (a recording runs it twice: the
// measure, then the recording), then it shows on for another 20 s, its disc scene beginning at
// two seconds (a start point for --scene discs).
void (*gAtHalfASecond)() = nullptr;
int gRunWithTheEvent = 1;
void showWithAnEvent() {
  static int runs = 0;
  bool thisRun = ++runs == gRunWithTheEvent;
  pc::biosSetVideoMode(0x13);
  for (int r = 0; r < 20 * kRefreshesPerSecond; ++r) {
    if (r == kRefreshesPerSecond / 2 && thisRun) gAtHalfASecond();
    if (r == 2 * kRefreshesPerSecond) pc::reportScene("runDiscScene", true);
    pc::vgaFill(0, uint8_t(r), kScreenBytes);
    waitVerticalRetrace();
  }
  pc::dosExit(0);
}

void interrupt() { raise(SIGINT); }

// The children of this process (ffmpeg), killed outright.
void killChildren() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  for (pid_t pid; children >> pid;) kill(pid, SIGKILL);
  std::ofstream("killed-at") << platform::currentMachine().refresh();
}

std::string lastLine(const std::string& path) {
  std::vector<std::string> lines = testing_support::readTraceEvents(path);
  return lines.empty() ? "" : lines.back();
}

TEST(TimeLimit, StopsARunThatWaitsForACueThatNeverComesAndSaysWhere) {
  app::RunSettings settings;
  settings.timeLimit = 70 * platform::kUnitsPerSecond;
  settings.reportLongWaits = true;
  app::Run run(settings);
  platform::Machine& machine = run.machine();
  testing::internal::CaptureStderr();
  int code = run.run([] {
    pc::reportScene("runDiscScene", true);
    setCueValue(4);
    waitForCue(7);
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, app::kExitTimeLimit);
  EXPECT_LE(machine.now(), settings.timeLimit);
  EXPECT_GT(machine.now(), settings.timeLimit - platform::kUnitsPerSecond / 10) << "at the last step before the limit";
  EXPECT_NE(err.find("waited more than a minute for cue 7"), std::string::npos) << err;
  EXPECT_NE(err.find("stopped after 1:10 of emulated time without the show ending (scene discs, waiting for cue 7, "
                     "last cue 4)"),
            std::string::npos)
      << err;
}

TEST(TimeLimit, BindsEveryRunWithoutAWindowAndNoWindow) {
  auto limit = [](std::vector<const char*> args) { return app::runSettings(options(args)).timeLimit; };
  EXPECT_EQ(limit({"--headless"}), 30 * 60 * platform::kUnitsPerSecond);
  EXPECT_EQ(limit({"--record", "x.mkv", "--time-limit", "90"}), 90 * platform::kUnitsPerSecond);
  EXPECT_EQ(limit({"--time-limit", "90"}), 0) << "closing the window ends it";
  std::string error;
  EXPECT_FALSE(parse({"--headless", "--time-limit", "0"}, error));
  EXPECT_FALSE(parse({"--headless", "--time-limit", "1e3"}, error));
}

// The show's own module, cut short: its replay never gives the first cue.
TEST(TimeLimit, TheShowWithACutModuleEndsWithItsCode) {
  std::string build = TIDEPOOL_BUILD_DIR;
  if (!std::filesystem::exists(build + "/TIDEPOOL.MOD")) GTEST_SKIP() << "the show's data have not been made";
  ScratchDirectory dir;
  std::string module = readFile(build + "/TIDEPOOL.MOD");
  std::ofstream("TIDEPOOL.MOD", std::ios::binary) << module.substr(0, 1084);
  std::filesystem::copy_file(build + "/OBJECTS.DAT", "OBJECTS.DAT");
  std::string command = build + "/tidepool --headless --keys 2x --time-limit 100 >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), app::kExitTimeLimit);
  EXPECT_NE(readFile("err.txt").find("1:40 of emulated time without the show ending (scene morph, waiting for cue 1"),
            std::string::npos)
      << readFile("err.txt");
}

// /dev/full fails every write as a full disk does.
TEST(OutputFailures, EachGivesItsMessageAndExitCodeOne) {
  ScratchDirectory dir;
  struct Case {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--trace", "/dev/full"}, "could not write the trace /dev/full"},
      {{"--wav", "/dev/full"}, "could not write the sound file /dev/full"},
      {{"--screenshot", "30:/dev/full"}, "could not write the screenshot /dev/full"},
      {{"--screenshot", "1000:late.png"}, "the run ended before refresh 1000; no screenshot late.png"},
      {{"--wav", "/nonexistent/x.wav"}, "cannot write the sound file /nonexistent/x.wav"},
      {{"--trace", "/nonexistent/t.txt"}, "cannot write the trace file /nonexistent/t.txt"},
      // Refused before the run starts: the run never reaches refresh 1000.
      {{"--screenshot", "1000:/nonexistent/late.png"}, "cannot write the screenshot /nonexistent/late.png"},
      {{"--screenshot", "1000:."}, "cannot write the screenshot .: it is a folder"},
  };
  gSeconds = 1;
  for (const Case& c : cases) {
    std::vector<const char*> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::internal::CaptureStderr();
    int code = app::runHeadless(options(args), &shortShow);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1) << c.message;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character)
      << "a picture that failed is removed only where it is a file";
  EXPECT_EQ(app::runHeadless(options({"--headless", "--wav", "ok.wav", "--screenshot", "30:ok.png"}), &shortShow), 0);
}

TEST(OutputFailures, ARecordingTellsASoundFileItCannotWriteBeforeItStarts) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  ScratchDirectory dir;
  testing::internal::CaptureStderr();
  int code = app::runRecording(options({"--record", "x.mkv", "--wav", "/nonexistent/x.wav"}), &shortShow);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("cannot write the sound file /nonexistent/x.wav"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists("x.mkv"));
}

TEST(OutputFailures, ARecordingThatCannotBeWrittenIsRefusedBeforeTheShowRuns) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  ScratchDirectory dir;
  gSeconds = 1;
  testing::internal::CaptureStderr();
  int code = app::runRecording(options({"--record", "/nonexistent/x.mkv"}), &shortShow);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("cannot write the recording /nonexistent/x.mkv: there is no folder /nonexistent"), std::string::npos)
      << err;
}

// The signal stops the run at its next step; the WAV header gives what was written, the trace
// ends with the exit. SIGHUP (the terminal gone) is a stop like the others.
int gSignal = SIGINT;
void raiseTheSignal() { raise(gSignal); }

TEST(Interrupted, AHeadlessRunLeavesAWholeWavAndTrace) {
  struct Case {
    int signal;
    int exitCode;
    const char* message;
  } cases[] = {
      {SIGINT, 130, "stopped by SIGINT; the files written so far are complete"},
      {SIGTERM, 143, "stopped by SIGTERM; the files written so far are complete"},
      {SIGHUP, 129, "stopped by SIGHUP; the files written so far are complete"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    gSignal = c.signal;
    gAtHalfASecond = &raiseTheSignal;
    gRunWithTheEvent = 1;
    EXPECT_EXIT(std::exit(app::runHeadless(options({"--headless", "--wav", "show.wav", "--trace", "trace.txt"}),
                                                &showWithAnEvent)),
                testing::ExitedWithCode(c.exitCode), c.message);
    EXPECT_EQ(testing_support::wavHeaderProblem("show.wav"), "") << c.message;
    EXPECT_NEAR(double(std::filesystem::file_size("show.wav") - 44) / (48000 * 4), 0.5, 0.05) << "half a second of sound";
    testing_support::TraceLine end = testing_support::parseTraceLine(lastLine("trace.txt"));
    EXPECT_EQ(end.event, "exit " + std::to_string(c.exitCode));
    EXPECT_LE(end.refresh, 36) << "at the next step after the signal";
  }
}

// --seconds bounds a run from its start: the WAV to the sample, the recording to its refreshes.
TEST(Seconds, BoundARunFromTheStart) {
  ScratchDirectory dir;
  gSeconds = 3;
  EXPECT_EQ(app::runHeadless(options({"--headless", "--seconds", "1", "--wav", "one.wav"}), &shortShow), 0);
  EXPECT_EQ(std::filesystem::file_size("one.wav"), 44u + 48000 * 4);
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  testing::internal::CaptureStderr();
  int code = app::runRecording(options({"--record", "one.mkv", "--seconds", "1", "--wav", "rec.wav"}), &shortShow);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0) << err;
  EXPECT_NE(err.find("1.0 s of show, 71 frames"), std::string::npos) << err;
  EXPECT_EQ(std::filesystem::file_size("rec.wav"), 44u + 48000 * 4);
}

// A program that takes the port question's key, then shows for five seconds.
void keyedShow() {
  pc::biosSetVideoMode(0x13);
  (void)pc::biosReadKey();
  for (int r = 0; r < 5 * kRefreshesPerSecond; ++r) {
    pc::vgaFill(0, uint8_t(r), kScreenBytes);
    waitVerticalRetrace();
  }
  pc::dosExit(0);
}

// With a start point --seconds counts from there, without a window and in one: the run ends a
// second after the refresh in which it reached 0:01, and its sound file there, to the sample
// (without a window the file begins at the start point, in one it holds the fast-forward too).
TEST(Seconds, CountFromAStartPoint) {
  ScratchDirectory dir;
  struct Case {
    const char* what;
    bool window;
  };
  for (Case c : {Case{"headless", false}, Case{"window", true}}) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> args = {"--keys", "2", "--start-at", "0:01", "--seconds", "1", "--wav", "s.wav"};
    if (!c.window) args.insert(args.begin(), "--headless");
    app::LaunchOptions o = options(args);
    int code;
    uint64_t frames = 48000;
    if (c.window) {
      // Paced by the host clock as a window without a sound device is: a second of real time.
      app::Transport transport(o, &keyedShow, app::Timeline{});
      platform::HostPacer pacer(nullptr, platform::kUnitsPerSecond / 50);
      transport.attach(pacer, nullptr, {});
      ASSERT_TRUE(transport.ready());
      code = transport.finish(transport.run());
      platform::EmuTime from = transport.landedAt() * platform::kRefreshPeriod;
      frames = uint64_t(__int128(from + platform::kUnitsPerSecond) * 48000 / platform::kUnitsPerSecond);
    } else {
      code = app::runHeadless(o, &keyedShow);
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(std::filesystem::file_size("s.wav"), 44u + frames * 4);
  }
}

// ffprobe's list of the streams, and whether ffmpeg decodes the whole file (-xerror: stop with
// an error at the first broken packet).
std::string streamsOf(const std::string& path) {
  std::string command = "ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + path + " 2>&1";
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}
bool decodesCleanly(const std::string& path) {
  std::string command = "ffmpeg -nostdin -v fatal -xerror -i " + path + " -f null - 2>decode.txt";
  return std::system(command.c_str()) == 0;
}

TEST(Interrupted, ARecordingIsPlayableWithBothStreamsAndNothingElseIsLeft) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  ScratchDirectory dir;
  gAtHalfASecond = &interrupt;
  gRunWithTheEvent = 2;  // in the recording, not in the measure before it
  EXPECT_EXIT(std::exit(app::runRecording(options({"--record", "show.mkv"}), &showWithAnEvent)),
              testing::ExitedWithCode(130), "stopped by SIGINT");
  EXPECT_EQ(streamsOf("show.mkv"), "video\naudio\n");
  EXPECT_TRUE(decodesCleanly("show.mkv")) << readFile("decode.txt");
  std::filesystem::remove("decode.txt");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) files += entry.path().filename() != "show.mkv";
  EXPECT_EQ(files, 0) << "no part files";
}

// An ffmpeg that dies shows as a broken pipe at the next frames: the run stops within a second,
// and what ffmpeg left unfinished is removed.
TEST(BrokenPipe, AnFfmpegKilledMidRecordingStopsTheRun) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  ScratchDirectory dir;
  gAtHalfASecond = &killChildren;
  gRunWithTheEvent = 2;
  EXPECT_EXIT(std::exit(app::runRecording(options({"--record", "show.mkv", "--trace", "trace.txt"}), &showWithAnEvent)),
              testing::ExitedWithCode(1),
              "could not record show.mkv: ffmpeg was killed by signal 9; the unfinished file was removed");
  EXPECT_FALSE(std::filesystem::exists("show.mkv"));
  int killedAt = std::stoi(readFile("killed-at"));
  testing_support::TraceLine end = testing_support::parseTraceLine(lastLine("trace.txt"));
  EXPECT_EQ(end.event, "exit 1");
  EXPECT_LT(end.refresh, killedAt + kRefreshesPerSecond);
}

// A recording stopped by a signal is whole or not there, and the message says which: stopped in
// the measure or in the fast-forward before the stretch, no file at all (not even ffmpeg's
// header); in the stretch, a file with both streams.
TEST(Interrupted, ARecordingIsWholeOrAbsentAndSaysWhich) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    int run;  // 1: the measure, 2: the recording
    std::vector<const char*> args;
    const char* message;
    bool file;
  } cases[] = {
      {1, {"--record", "show.webm"}, "stopped by SIGINT before the recording began: no file was written", false},
      {2, {"--record", "show.mkv", "--scene", "discs"}, "stopped by SIGINT; the recording had no frame yet: no file was written", false},
      {2, {"--record", "show.webm", "--scene", "discs", "--wav", "s.wav"},
       "stopped by SIGINT; the recording had no frame yet: no file was written; the other files written so far are complete",
       false},
      {2, {"--record", "show.mkv"}, "stopped by SIGINT; the recording show.mkv is whole up to there \\(36 frames\\)", true},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    std::ofstream("show.mkv") << "an older file";
    std::filesystem::copy_file("show.mkv", "show.webm");
    gSignal = SIGINT;
    gAtHalfASecond = &raiseTheSignal;
    gRunWithTheEvent = c.run;
    std::string path = c.args[1];
    EXPECT_EXIT(std::exit(app::runRecording(options(c.args), &showWithAnEvent)), testing::ExitedWithCode(130), c.message);
    if (c.file) {
      EXPECT_EQ(streamsOf(path), "video\naudio\n") << c.message;
    } else {
      EXPECT_EQ(readFile(path), "an older file") << "untouched: " << c.message;
    }
  }
}

// An ffmpeg that takes nothing and does nothing (stopped, or a program that never reads): the
// pipes fill and the machine waits for room, yet a signal ends the run, ends that ffmpeg and
// keeps no file.
TEST(Interrupted, AnFfmpegThatNeverReadsDoesNotHoldTheRun) {
  ScratchDirectory dir;
  std::filesystem::create_directory("bin");
  std::ofstream("bin/ffmpeg") << "#!/bin/sh\necho $$ > ffmpeg.pid\nexec sleep 600\n";
  std::filesystem::permissions("bin/ffmpeg", std::filesystem::perms::owner_all);
  std::string path = (dir.path() / "bin").string() + ":" + std::getenv("PATH");
  auto record = [&] {
    setenv("PATH", path.c_str(), 1);
    // The stop comes once ffmpeg has started: the machine is then sending it frames or waiting
    // for room in the full pipe.
    std::thread stopper([] {
      while (!std::filesystem::exists("ffmpeg.pid")) usleep(1000);
      raise(SIGTERM);
    });
    stopper.detach();
    int code = app::runRecording(options({"--record", "show.mkv"}), &showWithAnEvent);
    std::exit(code);
  };
  gRunWithTheEvent = 0;
  EXPECT_EXIT(record(), testing::ExitedWithCode(143),
              "ffmpeg stopped reading and was ended.*stopped by SIGTERM; no recording "
              "was made");
  EXPECT_FALSE(std::filesystem::exists("show.mkv"));
  pid_t ffmpeg = std::stoi(readFile("ffmpeg.pid"));
  EXPECT_NE(kill(ffmpeg, 0), 0) << "ffmpeg was ended";
}

// An ffmpeg still at work when the stop comes (its last frames to encode and the file to close,
// which a busy machine makes slow) is waited for as long as it works: ended, it would leave no
// recording at all.
TEST(Interrupted, AnFfmpegStillAtWorkIsWaitedFor) {
  ScratchDirectory dir;
  std::filesystem::create_directory("bin");
  // Takes both inputs to their end, works on for five and a half seconds, then writes the file:
  // one process whose threads use CPU time all along, as ffmpeg's do.
  std::ofstream("bin/ffmpeg") << "#!/usr/bin/env python3\n"
                                 "import os, sys, threading, time\n"
                                 "def drain(fd):\n"
                                 "    while os.read(fd, 1 << 16): pass\n"
                                 "readers = [threading.Thread(target=drain, args=(fd,)) for fd in (3, 4)]\n"
                                 "for r in readers: r.start()\n"
                                 "for r in readers: r.join()\n"
                                 "end = time.monotonic() + 5.5\n"
                                 "while time.monotonic() < end:\n"
                                 "    burst = time.monotonic() + 0.02\n"
                                 "    while time.monotonic() < burst: pass\n"
                                 "    time.sleep(0.08)\n"
                                 "open(sys.argv[-1].removeprefix('file:'), 'w').write('encoded\\n')\n";
  std::filesystem::permissions("bin/ffmpeg", std::filesystem::perms::owner_all);
  std::string path = (dir.path() / "bin").string() + ":" + std::getenv("PATH");
  auto record = [&] {
    setenv("PATH", path.c_str(), 1);
    std::exit(app::runRecording(options({"--record", "show.mkv"}), &showWithAnEvent));
  };
  gSignal = SIGINT;
  gAtHalfASecond = &raiseTheSignal;
  gRunWithTheEvent = 2;
  EXPECT_EXIT(record(), testing::ExitedWithCode(130), "stopped by SIGINT; the recording show.mkv is whole up to there");
  EXPECT_EQ(readFile("show.mkv"), "encoded\n");
}

TEST(FromCue, ACueTheMusicNeverGivesIsRefused) {
  ScratchDirectory dir;
  testing_support::ModFile mod;
  mod.songLength = 2;
  mod.orders = {0, 1};
  mod.patterns = 3;
  mod.set(0, 5, 0, {0, 0, 8, 3});
  mod.set(1, 9, 2, {0, 0, 8, 1});
  mod.set(2, 0, 0, {0, 0, 8, 9});  // a pattern the order list never plays
  dir.write("SONG.MOD", mod.bytes());
  EXPECT_EQ(app::cuesOfModule("SONG.MOD"), (std::set<int>{1, 3}));
  EXPECT_FALSE(app::unreachableCue(*app::startAtCue(3), "SONG.MOD"));
  EXPECT_FALSE(app::unreachableCue(*app::startAtCue(2), "SONG.MOD")) << "reached when cue 3 comes";
  EXPECT_EQ(app::unreachableCue(*app::startAtCue(9), "SONG.MOD"), "the music never gives cue 9 (its cues: 1 3)");
  EXPECT_FALSE(app::unreachableCue(*app::startAtCue(9), "MISSING.MOD")) << "the show says so itself";
}

// The screen left after a fatal message ends at the next scripted key, as a key wait does.
TEST(FatalScreen, TakesTheScriptedKeys) {
  platform::MachineConfig config;
  config.keys = "x";
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  machine.idleUntil([] { return false; });
  EXPECT_EQ(machine.now(), platform::Machine::kKeyDelay);
}

}  // namespace

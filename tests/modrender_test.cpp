// modrender as a user runs it: the trace's lines, its default length, and its errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/modrender/module_check.h"
#include "tests/support/mod_writer.h"
#include "tests/support/test_machine.h"
#include "tests/support/tool_run.h"

namespace {

using testing_support::ModFile;
using testing_support::sample;
using testing_support::lines;
using testing_support::ScratchDirectory;
using testing_support::ToolRun;

// Runs the modrender program on small modules built in memory and checks its exit code, its output
// and the files it leaves. File names are relative, so each test that runs it first creates a
// ScratchDirectory and writes the inputs there. Two tests leave this path: the plausibility checks
// call whyNotAModule directly to see the reason for each spoiled header, and the interrupt test
// forks by itself because it needs the process id to send a signal.
ToolRun modrender(const std::string& arguments) { return testing_support::runTool("modrender", arguments); }

// Two positions of one pattern each; the second breaks back to the first after row 3.
ModFile loopingModule() {
  ModFile mod;
  mod.songLength = 2;
  mod.orders = {0, 1};
  mod.patterns = 2;
  mod.samples[0] = sample(100).vol(30);
  // Sample 1 at period 428, with effect F setting the speed to 2; the trace shows spd=2 from its
  // first line on.
  mod.set(0, 0, 0, {1, 428, 0xF, 2});
  // Effect 8 with parameter 4 on row 1 is what turns cue=0 into cue=4 in the trace.
  mod.set(0, 1, 1, {0, 0, 8, 4});
  // Effect B jumps to position 0, which has been played already, so the song counts as looped
  // after this row.
  mod.set(1, 3, 0, {0, 0, 0xB, 0});
  return mod;
}

TEST(Modrender, TraceLinesUntilTheSongLoops) {
  ScratchDirectory dir;
  dir.write("loop.mod", loopingModule().bytes());
  ToolRun run = modrender("loop.mod --trace -");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto trace = lines(run.out);
  // 64 rows of pattern 0 and 4 of pattern 1, two ticks each; the jump back ends the run.
  ASSERT_EQ(trace.size(), (64u + 4u) * 2u);
  EXPECT_EQ(trace[0], "T=20.996 ord=0 pat=0 row=0 tick=0 spd=2 tempo=125 cue=0 c0=1,428,30,276 c1=0,0,0,0 c2=0,0,0,0 c3=0,0,0,0");
  // With two ticks a row, index 3 is row 1, tick 1. Three ticks of 20 interrupts lie between this
  // line and the first, just under 60 ms.
  EXPECT_EQ(trace[3], "T=80.987 ord=0 pat=0 row=1 tick=1 spd=2 tempo=125 cue=4 c0=1,428,30,276 c1=0,0,0,0 c2=0,0,0,0 c3=0,0,0,0");
  // The time is cut off here; the comparison starts at the order.
  EXPECT_EQ(trace.back().substr(trace.back().find(" ord")), " ord=1 pat=1 row=3 tick=1 spd=2 tempo=125 cue=4 c0=1,428,30,276 c1=0,0,0,0 c2=0,0,0,0 c3=0,0,0,0");
  const std::regex format(R"(T=\d+\.\d{3} ord=\d+ pat=\d+ row=\d+ tick=\d+ spd=\d+ tempo=\d+ cue=\d+( c[0-3]=\d+,\d+,\d+,\d+){4})");
  for (const auto& line : trace) ASSERT_TRUE(std::regex_match(line, format)) << line;
  EXPECT_TRUE(run.err.empty()) << "a short run shows no progress";
}

TEST(Modrender, SecondsSetTheLengthAndTheTraceGoesToAFile) {
  ScratchDirectory dir;
  std::filesystem::create_directory("songs");
  dir.write("songs/loop.mod", loopingModule().bytes());
  ToolRun run = modrender("songs/loop.mod --seconds 3 --trace out.txt");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.empty());
  auto trace = testing_support::readTraceEvents("out.txt");
  // 3 s hold 3000 interrupts: ticks on interrupts 21, 41, ..., 2981.
  EXPECT_EQ(trace.size(), 149u);
  // An interrupt lasts slightly less than a millisecond, 2980.545 / 2981 = 0.99985 ms, so the last
  // tick comes before 2981 ms. The next would fall on interrupt 3001, past the end.
  EXPECT_EQ(trace.back().substr(0, 11), "T=2980.545 ");
}

// --volume scales what reaches the file: half the level is 6 dB down, peak and RMS alike.
TEST(Modrender, VolumeScalesTheSound) {
  ScratchDirectory dir;
  dir.write("loop.mod", loopingModule().bytes());
  // Reads both levels from the summary on standard error. If the summary is missing, the check
  // fails and the levels stay 0.
  auto levels = [](const std::string& arguments) {
    ToolRun run = modrender(arguments);
    double peak = 0, rms = 0;
    std::size_t at = run.err.find("peak ");
    EXPECT_NE(at, std::string::npos) << run.err;
    if (at != std::string::npos) std::sscanf(run.err.c_str() + at, "peak %lf dBFS, RMS %lf dBFS", &peak, &rms);
    return std::pair{peak, rms};
  };
  auto full = levels("--seconds 1 --wav full.wav loop.mod");
  auto half = levels("--seconds 1 --volume=50 --wav half.wav loop.mod");
  // Half the amplitude is 20 × log10(2) = 6.02 dB down. The tolerance lets the difference of the
  // printed figures be a tenth off either way.
  EXPECT_NEAR(full.first - half.first, 6.0, 0.11);
  EXPECT_NEAR(full.second - half.second, 6.0, 0.11);
}

TEST(Modrender, Errors) {
  ScratchDirectory dir;
  dir.write("short.mod", std::vector<uint8_t>(100, 0));
  // 32 characters doubled until they pass 3000 make 4096 bytes. That is longer than a 15-sample
  // header, so the refusal has to come from the contents and not from the size.
  std::string text = "root:x:0:0:root:/root:/bin/bash\n";
  while (text.size() < 3000) text += text;
  dir.write("text.mod", std::vector<uint8_t>(text.begin(), text.end()));
  ModFile wide;  // 256 patterns of 8 channels: half a megabyte, more than the player's memory
  wide.signature = "8CHN";
  wide.channels = 8;
  wide.orders[0] = 255;
  dir.write("wide.mod", wide.bytes());
  ASSERT_EQ(mkfifo("pipe.mod", 0600), 0);
  // The size of this file is checked after the loop, to show that a refused module leaves an
  // existing output alone.
  dir.write("kept.wav", std::vector<uint8_t>(5, 'k'));
  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {"missing.mod", 1, "modrender: cannot open missing.mod: No such file or directory\n"},
      {"short.mod", 1,
       "modrender: short.mod is not a module: it has no module signature and is shorter than the smallest "
       "module header (--force plays it anyway)\n"},
      {"text.mod", 1,
       "modrender: text.mod is not a module: sample 1 has a finetune beyond 15 (--force plays it anyway)\n"},
      {"--force short.mod", 1,
       "modrender: short.mod is not a module this player can load: it is shorter than the header of its layout\n"},
      // Refused before kept.wav is opened: it keeps what it held.
      {"--wav kept.wav wide.mod", 1,
       "modrender: wide.mod is not a module this player can load: its patterns and samples do not fit in the "
       "player's memory\n"},
      // A FIFO would block the open for good, a device never end.
      {"pipe.mod", 1, "modrender: cannot open pipe.mod: it is a FIFO\n"},
      {"/dev/zero", 1, "modrender: cannot open /dev/zero: it is a character device\n"},
      {".", 1, "modrender: cannot open .: Is a directory\n"},
      {"songs/loop.mod --wav same --trace ./same", 2,
       "modrender: --trace and --wav both name same: each output needs a file of its own\n"},
      {"", 2, "modrender: no module given\n"},
      {"short.mod --trace - --wav -", 2, "modrender: only one of --trace, --wav and --flac can go to standard output\n"},
      {"short.mod --wav a.wav --flac a.flac", 2, "modrender: --wav and --flac cannot both be given\n"},
      {"short.mod --normalize", 2, "modrender: --normalize wants --wav or --flac\n"},
      {"songs", 1, "modrender: cannot open songs: Is a directory\n"},
      {"xm.mod --force --wav a.wav", 1, "modrender: xm.mod: format not supported: XM\n"},
      {"--force=yes short.mod", 2, "modrender: option --force takes no value\n"},
      {"short.mod --seconds x", 2, "modrender: --seconds wants a number of seconds above 0 and at most 21600, not \"x\"\n"},
      // Beyond the emulated clock's range these once rendered nothing and exited 0.
      {"short.mod --seconds inf", 2, "modrender: --seconds wants a number of seconds above 0 and at most 21600, not \"inf\"\n"},
      {"short.mod --seconds nan", 2, "modrender: --seconds wants a number of seconds above 0 and at most 21600, not \"nan\"\n"},
      {"short.mod --seconds 307000", 2,
       "modrender: --seconds wants a number of seconds above 0 and at most 21600, not \"307000\"\n"},
      {"short.mod --wobble", 2, "modrender: unknown option --wobble (see --help)\n"},
      {"short.mod --seconds=0.5 other.mod --wav a.wav", 2, "modrender: --wav, --flac and --trace render one module at a time\n"},
      {"--seconds=0.5 -- -short.mod", 1, "modrender: cannot open -short.mod: No such file or directory\n"},
      {"songs/loop.mod --trace /dev/full", 1, "modrender: could not write the trace /dev/full\n"},
  };
  // The table holds only names, so these inputs can still be made here, before the first run.
  std::filesystem::create_directory("songs");
  dir.write("songs/loop.mod", loopingModule().bytes());
  // The opening words mark another module format, which is refused even with --force.
  std::string xm = "Extended Module: a song named .mod";
  dir.write("xm.mod", std::vector<uint8_t>(xm.begin(), xm.end()));
  for (const auto& c : cases) {
    ToolRun run = modrender(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    // Only the first line of the error output is compared; whatever follows it is left open.
    EXPECT_EQ(lines(run.err)[0] + "\n", c.message) << c.arguments;
  }
  EXPECT_EQ(std::filesystem::file_size("kept.wav"), 5u);
  // same and ./same name one file, and the clash has to be noticed before either output is opened.
  EXPECT_FALSE(std::filesystem::exists("same"));
}

// A file without a signature is read as a 15-sample module: its header must be plausible in
// itself and against the file's size. A signed file is taken as it is.
TEST(Modrender, RefusesWhatCannotBeAModule) {
  // Volume 64 and finetune 15 sit right at the limits: the table below shows 65 and 16 refused.
  // The second sample has 32768 words, and 40000 are refused.
  auto fifteen = [] {
    ModFile mod;
    mod.signature = "";
    mod.songLength = 2;
    mod.orders = {0, 1};
    mod.patterns = 2;
    mod.samples[0] = sample(500).vol(64).tune(15);
    mod.samples[14] = sample(32768);
    return mod;
  };
  auto check = [](const std::vector<uint8_t>& file) { return modrender::whyNotAModule(file, file.size()); };
  EXPECT_EQ(check(fifteen().bytes()), "") << "a plausible 15-sample module";
  struct Case {
    const char* because;  // part of the reason given
    // Each row spoils a fresh copy in one respect, so the reason found belongs to that change. The
    // last row cuts bytes off the end: 1000 + 65536 for both samples and 100 more, which reach
    // into the patterns.
    void (*spoil)(ModFile&);
  } cases[] = {
      {"volume", [](ModFile& m) { m.samples[3] = sample(10).vol(65); }},
      {"finetune", [](ModFile& m) { m.samples[3] = sample(10).tune(16); }},
      {"longer than a module's sample", [](ModFile& m) { m.samples[3] = sample(40000); }},
      {"song length", [](ModFile& m) { m.songLength = 0; }},
      {"beyond 127", [](ModFile& m) { m.orders[127] = 128; }},
      {"shorter than the patterns", [](ModFile& m) { m.truncate = 500 * 2 + 32768 * 2 + 100; }},
  };
  for (const Case& c : cases) {
    ModFile mod = fifteen();
    c.spoil(mod);
    EXPECT_NE(check(mod.bytes()).find(c.because), std::string::npos) << c.because << ": " << check(mod.bytes());
  }
  std::vector<uint8_t> trailing = fifteen().bytes();
  trailing.resize(trailing.size() + 5000, 0);
  EXPECT_NE(check(trailing).find("longer than its patterns"), std::string::npos) << "far longer than its contents";

  // Volume 200 would be refused in a module without a signature.
  ModFile signed31;
  signed31.samples[3] = sample(10).vol(200);
  EXPECT_EQ(check(signed31.bytes()), "") << "M.K. is a module whatever its header says";
  ScratchDirectory dir;
  // Each order entry reads as 'x', 120, and so asks for 121 patterns of 1024 bytes, though the
  // file holds only 2000 bytes. With --force it has to render all the same.
  std::vector<uint8_t> text(2000, 'x');
  dir.write("x.mod", text);
  ToolRun forced = modrender("--force --seconds=1 --wav x.wav -- x.mod");
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
}

// SIGINT ends the render at its next step: the WAV header gives the frames written.
TEST(Modrender, AnInterruptedRenderLeavesAWholeWav) {
  ScratchDirectory dir;
  dir.write("loop.mod", loopingModule().bytes());
  std::string tool = std::string(TIDEPOOL_BUILD_DIR) + "/modrender";
  pid_t pid = fork();
  // The child has to end in execl or _exit. If it returned from here, a second copy of the test
  // program would go on running the remaining tests.
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    // The longest length that --seconds accepts, so that the render is still going when the signal
    // arrives.
    execl(tool.c_str(), "modrender", "loop.mod", "--seconds", "21600", "--wav", "out.wav", nullptr);
    _exit(127);
  }
  // Once the file has grown past its header, the render is under way.
  for (int i = 0; i < 1000 && (!std::filesystem::exists("out.wav") || std::filesystem::file_size("out.wav") <= 44); ++i)
    usleep(10000);
  // Sent after at most 1000 waits of 10 ms, about 10 seconds, even if the file never grew.
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  // A process killed by the signal would fail here: the tool has to catch SIGINT, finish the file
  // and exit by itself. Its code is 128 + 2, the number of SIGINT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(testing_support::wavHeaderProblem("out.wav"), "");
}

}  // namespace

// The program as a hostile user drives it: data folders that cannot be looked into, inputs that
// are no files, data files of the wrong size, outputs that collide or whose reader goes away.
// Each case is refused or warned about with the path and the reason, before any output is
// touched, and never crashes or hangs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/picture/ffmpeg_pipe.h"
#include "tests/support/test_machine.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDirectory;

// A data folder with the build's two files, `objects` cut to that many bytes (or grown by
// zeros), or one of them a FIFO.
void dataFolder(const std::string& name, long long objects = -1, const char* fifo = nullptr) {
  const std::string build = TIDEPOOL_BUILD_DIR;
  fs::create_directory(name);
  for (const char* file : {"TIDEPOOL.MOD", "OBJECTS.DAT"}) {
    std::string to = name + "/" + file;
    if (fifo && std::string(fifo) == file) {
      ASSERT_EQ(mkfifo(to.c_str(), 0600), 0);
      continue;
    }
    fs::copy_file(build + "/" + file, to);
  }
  if (objects >= 0) fs::resize_file(name + "/OBJECTS.DAT", std::uintmax_t(objects));
}

TEST(HostileInput, EachIsRefusedOrWarnedAboutWithItsPathAndReason) {
  if (!fs::exists(std::string(TIDEPOOL_BUILD_DIR) + "/TIDEPOOL.MOD")) GTEST_SKIP() << "the show's data have not been made";
  ScratchDirectory dir;
  dataFolder("data");
  dataFolder("short", 100);
  dataFolder("long", 194336 + 64);
  dataFolder("empty", 0);
  dataFolder("fifo-mod", -1, "TIDEPOOL.MOD");
  dataFolder("fifo-dat", -1, "OBJECTS.DAT");
  fs::create_directory_symlink("loop-b", "loop-a");
  fs::create_directory_symlink("loop-a", "loop-b");
  const std::string longName(300, 'n');
  struct Case {
    std::string arguments;
    int exitCode;
    std::string inStderr;
    const char* untouched;  // an output that must not have been opened ("" none)
  } cases[] = {
      // Folders the launcher cannot look into: the system's reason, never an exception.
      {"--headless --keys 2x --data " + longName + " --wav out.wav", 1, "--data " + longName + ": File name too long",
       "out.wav"},
      {"--headless --keys 2x --data loop-a", 1, "--data loop-a: Too many levels of symbolic links", ""},
      {"--headless --keys 2x --data data/TIDEPOOL.MOD", 1, "--data data/TIDEPOOL.MOD: not a directory", ""},
      // Inputs that are no files: refused by their kind before the show or any output starts.
      {"--headless --keys 2x --data fifo-mod --wav out.wav --trace out.txt", 1,
       "cannot read fifo-mod/TIDEPOOL.MOD: it is a FIFO", "out.wav"},
      {"--headless --keys 2x --data fifo-dat --trace out.txt", 1, "cannot read fifo-dat/OBJECTS.DAT: it is a FIFO",
       "out.txt"},
      {"--keys 2 --data fifo-mod --from-cue 14 --record out.mkv", 1, "cannot read fifo-mod/TIDEPOOL.MOD: it is a FIFO",
       "out.mkv"},
      // A data file of another size plays as it always has, with a warning.
      {"--headless --keys 2x --data short --seconds 1", 0,
       "warning: short/OBJECTS.DAT holds 100 bytes where the show reads 194336", ""},
      {"--headless --keys 2x --data long --seconds 1", 0,
       "warning: long/OBJECTS.DAT holds 194400 bytes where the show reads 194336", ""},
      {"--headless --keys 2x --data empty --seconds 1", 0,
       "warning: empty/OBJECTS.DAT holds 0 bytes where the show reads 194336", ""},
      // Two outputs on one file: a wrong command line.
      {"--headless --keys 2x --data data --wav same --trace ./same", 2,
       "--trace and --wav both name same: each output needs a file of its own", "same"},
      {"--headless --keys 2x --data data --screenshot 5:a.png --screenshot 9:./a.png", 2,
       "--screenshot and --screenshot both name ./a.png", "a.png"},
      // Standard output that takes nothing: a failed output like any other.
      {"--headless --keys 2x --data data --seconds 1 >/dev/full", 1,
       "could not write to standard output: No space left on device", ""},
  };
  for (const Case& c : cases) {
    testing_support::ToolRun run = testing_support::runTool("tidepool", c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << run.err;
    if (*c.untouched) EXPECT_FALSE(fs::exists(c.untouched)) << c.arguments;
  }
  // The warning changes nothing in the show: the short file's run is the run it always was.
  testing_support::ToolRun warned = testing_support::runTool("tidepool", "--headless --keys 2x --data short --trace -");
  std::string quiet = "cd short && " + std::string(TIDEPOOL_BUILD_DIR) + "/tidepool --headless --keys 2x --trace - 2>/dev/null";
  std::string expected;
  if (std::FILE* p = popen(quiet.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) expected.append(buf, n);
    pclose(p);
  }
  EXPECT_EQ(warned.exitCode, 0);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(warned.out, expected);
}

// The reader of standard output has gone (`| head` that has ended): SIGPIPE is ignored and the
// output that failed is named, exit 1. The pipe's read end is closed before the program starts,
// so that every write fails.
TEST(HostileInput, ABrokenPipeIsAWriteErrorOnThatOutput) {
  ScratchDirectory dir;
  struct Case {
    std::vector<const char*> arguments;
    const char* message;
  } cases[] = {
      {{"--headless", "--keys", "2x", "--trace", "-"}, "could not write the trace to standard output"},
      {{"--headless", "--keys", "2x", "--wav", "-"}, "could not write the sound file -"},
      {{"--headless", "--keys", "2x"}, "could not write to standard output: Broken pipe"},
  };
  const std::string program = std::string(TIDEPOOL_BUILD_DIR) + "/tidepool";
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.message << ": not ended by SIGPIPE";
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.message;
    std::ifstream in("err.txt");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// The tunnel begins at 3:03.6: a time limit of 3:10 ends the run in the middle of the stretch.
TEST(HostileInput, ARecordingCutByTheTimeLimitSaysWhyThereIsNoFile) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  ScratchDirectory dir;
  testing_support::ToolRun run =
      testing_support::runTool("tidepool", "--keys 2 --time-limit 190 --scene tunnel --record t.mkv");
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("nothing recorded: the time limit (--time-limit) ends the run at 3:10 of emulated time, "
                         "before the end of the stretch, which began at 3:04"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists("t.mkv"));
}

}  // namespace

// The fatal exit: its six messages, the code character, and the inputs that raise each one.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/pc/pc.h"
#include "player/replay_clock.h"
#include "runtime/data_file.h"
#include "runtime/fatal.h"
#include "runtime/memory.h"
#include "shell/entry.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::runOnExactMachine;
using testing_support::ScratchDirectory;

// Covers the path from a failure code to its printed character, then to the message, then to a
// whole run that ends in the fatal exit. The code is a single character counted up from '0', so 10
// gives ':' and 12 gives '<' instead of two digits. The later tests build their expected output
// with `fatalText`, so they rely on the literal texts compared here.
TEST(FatalExit, CodeCharacterFollowsTheDigitsInAscii) {
  struct Case {
    uint16_t code;
    char shown;
  } cases[] = {{0, '0'}, {2, '2'}, {9, '9'}, {10, ':'}, {12, '<'}};
  for (const Case& c : cases) EXPECT_EQ(codeCharacter(c.code), c.shown) << c.code;
}

TEST(FatalExit, MessagesCarryTheirCodeSlotExceptTheModuleMessage) {
  struct Case {
    FatalMessage message;
    const char* text;
  } cases[] = {
      {FatalMessage::memoryResize, "Error setting off memory for program.. code: 8"},
      {FatalMessage::allocation, "Error allocating memory .. code: 8"},
      {FatalMessage::deallocation, "Error de-allocating memory for program.. code: 8"},
      {FatalMessage::dataFileOpen, "\r\nBad or missing OBJECTS.DAT ! DosErrorCode: 8"},
      {FatalMessage::dataFileRead, "ERROR encountered in file OBJECTS.DAT ! DosErrorCode: 8"},
      {FatalMessage::module, "Something wrong with the GUS init/modfile !?!"},
  };
  for (const Case& c : cases) EXPECT_STREQ(fatalText(c.message, 8), c.text);
}

// Each failure ends in text mode with its message and exit code 1, whatever phase it hits.
TEST(FatalExit, EachMessageIsRaisedByItsInput) {
  struct Case {
    const char* what;
    uint32_t memoryKiB;
    std::function<void()> body;
    FatalMessage message;
    uint16_t code;
  };
  auto bareFree = [] { freeBlock(0x1234); };
  auto openMissing = [] { openDataFile(); };
  auto openDirectory = [] {
    std::filesystem::create_directory("OBJECTS.DAT");  // DOS refuses to open a directory
    openDataFile();
  };
  auto readUnreadable = [] {
    // Address 0 is not mapped in the process, so the open succeeds and only the read fails. This
    // needs Linux's /proc.
    std::filesystem::create_symlink("/proc/self/mem", "OBJECTS.DAT");  // opens, but reading at 0 fails
    openDataFile();
    uint8_t buffer[16];
    readDataFile(buffer, sizeof buffer);
  };
  // 5120 paragraphs are 80 KiB: 16 KiB cannot hold them, while 81 KiB gets past the resize and
  // leaves at most 1 KiB for the sine block. The module message has no code slot, so its 0 is
  // never seen.
  Case cases[] = {
      {"program block too small to keep 5120 paragraphs", 16, runProgram, FatalMessage::memoryResize, 8},
      {"too little left for the sine block", 81, runProgram, FatalMessage::allocation, 8},
      {"no module file", 600, runProgram, FatalMessage::module, 0},
      {"freeing a block that was never allocated", 600, bareFree, FatalMessage::deallocation, 9},
      {"no data file", 600, openMissing, FatalMessage::dataFileOpen, 2},
      {"data file that is a directory", 600, openDirectory, FatalMessage::dataFileOpen, 5},
      {"data file that cannot be read", 600, readUnreadable, FatalMessage::dataFileRead, 5},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that an OBJECTS.DAT made by one case is not found by the
    // next.
    ScratchDirectory dir;
    platform::MachineConfig config;
    config.memoryKiB = c.memoryKiB;
    // For the cases that run the whole program; the small bodies above read no key.
    config.keys = "2";
    auto result = runOnExactMachine(config, c.body);
    EXPECT_EQ(result.exitCode, 1) << c.what;
    // The texts themselves are checked once, above.
    std::string printed = fatalText(c.message, c.code);
    // Other output may come before the message, so only the tail is compared. The size check must
    // come first: a shorter output would make the subtraction wrap and `substr` throw.
    ASSERT_GE(result.printed.size(), printed.size()) << c.what;
    EXPECT_EQ(result.printed.substr(result.printed.size() - printed.size()), printed) << c.what;
    ASSERT_GE(result.trace.size(), 3u) << c.what;
    // Counted from the end, because the number of earlier events differs by case: the switch to
    // text mode is third from last and the exit is last.
    EXPECT_EQ(testing_support::parseTraceLine(result.trace[result.trace.size() - 3]).event, "mode 3") << c.what;
    EXPECT_EQ(testing_support::parseTraceLine(result.trace.back()).event, "exit 1") << c.what;
  }
}

// The replay stops before the message while it runs, and is not stopped a second time once it
// has stopped.
TEST(FatalExit, StopsTheReplayOnlyWhileItRuns) {
  // Both runs must show exactly one stop. Running at the failure, a missing stop would give 0;
  // already stopped, a repeated one would give 2.
  for (bool stoppedBefore : {false, true}) {
    auto result = runOnExactMachine({}, [&] {
      clearPlayer();
      startReplay();
      if (stoppedBefore) stopReplay();
      freeBlock(0x1234);
    });
    EXPECT_EQ(result.exitCode, 1);
    auto stops = std::count_if(result.trace.begin(), result.trace.end(), [](const std::string& line) {
      return testing_support::parseTraceLine(line).event == "replay stop";
    });
    EXPECT_EQ(stops, 1) << (stoppedBefore ? "stopped before the failure" : "running at the failure");
  }
}

}  // namespace

// The launcher as a user drives it: where the data files are found, where screenshots go, and
// the command-line conventions of the tidepool program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/data_directory.h"
#include "tests/support/test_machine.h"
#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDirectory;

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(DataDirectory, FirstPlaceThatHoldsBothFilesWins) {
  ScratchDirectory dir;
  for (const char* d : {"here", "exe", "installed", "empty", "partial"}) fs::create_directory(d);
  touch("exe/TIDEPOOL.MOD");
  touch("exe/OBJECTS.DAT");
  touch("installed/tidepool.mod");  // DOS names are found in any spelling
  touch("installed/objects.dat");
  touch("partial/TIDEPOOL.MOD");
  struct Case {
    std::string requested;
    std::vector<std::string> candidates;
    std::string chosen;
    std::vector<std::string> missing;
  } cases[] = {
      {"", {"here", "exe", "installed"}, "exe", {}},
      {"", {"here", "installed", "exe"}, "installed", {}},
      {"", {"partial", "installed"}, "installed", {}},  // the module alone is not the data
      {"", {"here", "empty"}, "here", {"TIDEPOOL.MOD", "OBJECTS.DAT"}},
      {"", {"partial", "empty"}, "partial", {"OBJECTS.DAT"}},
      {"empty", {"exe"}, "empty", {"TIDEPOOL.MOD", "OBJECTS.DAT"}},  // --data is not second-guessed
      {"partial", {"exe"}, "partial", {"OBJECTS.DAT"}},
  };
  for (const Case& c : cases) {
    app::DataDirectory data = app::findDataDirectory(c.requested, c.candidates);
    EXPECT_EQ(data.path, c.chosen) << c.candidates[0] << " " << c.candidates[1];
    EXPECT_EQ(data.missing, c.missing) << c.chosen;
  }
  EXPECT_EQ(app::describeMissing(app::findDataDirectory("", {"partial", "empty", "/nowhere"})),
            "no folder holds both TIDEPOOL.MOD and OBJECTS.DAT; looked in partial (no OBJECTS.DAT), empty (neither) "
            "and /nowhere (neither) (choose one with --data DIR)");
  EXPECT_EQ(app::describeMissing(app::findDataDirectory("partial", {"exe"})),
            "OBJECTS.DAT is missing in partial (the folder --data names)");
  EXPECT_EQ(app::describeMissing(app::findDataDirectory("empty", {"exe"})),
            "TIDEPOOL.MOD and OBJECTS.DAT are missing in empty (the folder --data names)");
  EXPECT_EQ(app::describeMissing(app::findDataDirectory("", {"partial", "exe"})), "");
}

TEST(DataDirectory, ScreenshotsGoWhereTheUserMayWrite) {
  ScratchDirectory dir;
  fs::create_directories("home/.config");
  fs::create_directories("config");
  touch("file");
  const std::string home = (dir.path() / "home").string();
  const std::string config = (dir.path() / "config").string();
  struct Case {
    std::string current;
    std::string userDirs;  // config/user-dirs.dirs; "" for none
    std::string configHome;
    std::string folder;
  } cases[] = {
      {".", "", "", "."},
      {home, "", "", home + "/Pictures"},  // started from the desktop's menu
      {home + "/.", "", "", home + "/Pictures"},
      {"/nowhere", "", "", home + "/Pictures"},
      {home, "# a comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", config, home + "/Bilder"},
      {home, "XDG_PICTURES_DIR=\"$HOME/a\"\n  XDG_PICTURES_DIR = \"$HOME/My \\\"Pics\\\"\"\n", config,
       home + "/My \"Pics\""},  // the last line holds; a backslash escapes
      {home, "XDG_PICTURES_DIR=\"" + config + "/shots\"\n", config, config + "/shots"},
      {home, "XDG_PICTURES_DIR=\"$HOME\"\n", config, home},  // pictures kept in the home folder itself
      // Lines the desktop would not read either:
      {home, "XDG_PICTURES_DIR=$HOME/bare\nXDG_PICTURES_DIR=\"relative\"\nXDG_PICTURES_DIR=\"$HOMEWORK\"\n"
             "XDG_PICTURES_DIRS=\"$HOME/x\"\nXDG_PICTURES_DIR=\"$HOME/open\n", config, home + "/Pictures"},
      {home, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "config", home + "/Pictures"},  // a relative XDG_CONFIG_HOME
      {home, "XDG_PICTURES_DIR=\"" + dir.path().string() + "/file/sub\"\n", config, home},  // cannot be made
      {"/nowhere", "XDG_PICTURES_DIR=\"" + dir.path().string() + "/file/sub\"\n", config, ""},
  };
  for (const Case& c : cases) {
    fs::remove(config + "/user-dirs.dirs");
    if (!c.userDirs.empty()) std::ofstream(config + "/user-dirs.dirs") << c.userDirs;
    EXPECT_EQ(app::screenshotFolder(c.current, home, c.configHome), c.folder) << c.current << "\n" << c.userDirs;
    if (!c.folder.empty()) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
    }
  }
  EXPECT_EQ(app::screenshotFolder("/nowhere", "", ""), "") << "no home: nowhere to go";
}

// Runs quickly: without --keys the headless run stops at the port question (exit 3).
TEST(LauncherCommandLine, ConventionsAndExitCodes) {
  ScratchDirectory dir;  // not the build directory: the data is found beside the executable
  fs::create_directory("empty");
  const std::string build = TIDEPOOL_BUILD_DIR;
  struct Case {
    std::string arguments;
    int exitCode;
    std::string inStdout;  // "" when it must stay empty
    std::string inStderr;
  } cases[] = {
      {"--version", 0, "tidepool ", ""},
      {"--help", 0, "--data DIR", ""},
      {"--headless", 3, "0 = 210h", "--keys has none left"},
      {"--headless --data=" + build, 3, "0 = 210h", "--keys has none left"},
      {"--headless --keys=2 --data empty", 1, "Something wrong with the GUS init/modfile", "missing in empty"},
      {"--data=empty/nothing", 1, "", "--data empty/nothing: No such file or directory"},
      {"--bogus", 2, "", "unknown option --bogus"},
      {"--headless=yes", 2, "", "--headless takes no value"},
      {"--keys", 2, "", "--keys needs a value"},
      {"stray", 2, "", "unexpected argument stray"},
      {"--headless -- stray", 2, "", "unexpected argument stray"},
      {"--headless --wav - --trace -", 2, "", "cannot both go to standard output"},
      {"--headless --wav -", 3, "RIFF", ""},
      {"--keys 2 --record x.mkv --from-cue 200", 2, "", "the music never gives cue 200"},
      {"--list-audio-devices --audio-driver dummy", 0, "devices of dummy (--audio-device NAME):\n  ", ""},
  };
  unsetenv("SDL_AUDIODRIVER");  // which would outrank --audio-driver
  for (const Case& c : cases) {
    testing_support::ToolRun run = testing_support::runTool("tidepool", c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
    if (c.inStdout.empty()) EXPECT_EQ(run.out, "") << c.arguments;
    else EXPECT_NE(run.out.find(c.inStdout), std::string::npos) << c.arguments << "\n" << run.out;
    EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.arguments << "\n" << run.err;
  }
  // The sound file on standard output is the sound alone: the printed text stays out of it.
  testing_support::ToolRun wav = testing_support::runTool("tidepool", "--headless --wav -");
  EXPECT_EQ(wav.out.rfind("RIFF", 0), 0u);
  EXPECT_EQ(wav.out.find("210h"), std::string::npos);
}

}  // namespace

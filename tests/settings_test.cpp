// The window's settings file: what a line may say and what is reported when it says something
// else, how the file is written back (in place, atomically, keeping what the program does not
// know), and how the remembered settings, the command line and the window at its close meet.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/remembered_settings.h"
#include "app/settings.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using app::Settings;
using app::WindowSize;
using testing_support::ScratchDirectory;

// Reads in binary, so comparisons see the exact bytes. A file that cannot be opened reads as an
// empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses under the fixed name "t.conf", with which the expected messages begin. If settings is
// given, it is overwritten whole, so nothing from an earlier call stays in it.
std::vector<std::string> problemsOf(const std::string& text, Settings* settings = nullptr) {
  std::vector<std::string> problems;
  Settings s = app::parseSettings(text, "t.conf", problems);
  if (settings) *settings = s;
  return problems;
}

TEST(SettingsFile, ReadsEveryKeyWithItsSpellings) {
  Settings s;
  // The text also varies the layout: a comment, a blank line, leading spaces, no spaces around
  // "=", and one line ended by a carriage return and line feed.
  EXPECT_TRUE(problemsOf("# comment\n\n  fullscreen=on\r\nwindow-size = 1280x960\nscale = 3\nvolume = 0\n"
                         "window-volume = 40\nblend = false\naudio-driver = pulseaudio\naudio-device = Built-in = Audio \xC3\xA9\n",
                         &s)
                  .empty());
  Settings expected;
  expected.fullscreen = true;
  expected.windowSize = WindowSize{1280, 960};
  expected.scale = 3;
  expected.volumePercent = 0;
  expected.windowVolumePercent = 40;
  expected.blend = false;
  expected.audioDriver = "pulseaudio";
  expected.audioDevice = "Built-in = Audio \xC3\xA9";  // the value is all after the first "="
  // Compares the whole structure, so a key that also changed a field of another would fail here.
  EXPECT_EQ(s, expected);
  EXPECT_TRUE(problemsOf("volume = 20\nvolume = 70\n", &s).empty());
  EXPECT_EQ(s.volumePercent, 70) << "the later line holds";
}

TEST(SettingsFile, ReportsEachLineItCannotUseByFileAndLineAndKeepsTheRest) {
  // Messages give the line number counted from 1 and quote the offending text. A quoted value is
  // cut after 40 bytes and ended by "...", and control characters appear as \x and two hex digits,
  // so a tab becomes \x09. A number too large for 32 bits gets the same message as one just out of
  // range.
  struct Case {
    std::string text;
    std::string problem;  // the one problem the text gives
  } cases[] = {
      {"volume = 50\ngarbage\n", "t.conf:2: \"garbage\" is not a \"key = value\" line; ignored"},
      {"colour = blue\n", "t.conf:1: unknown setting \"colour\"; ignored"},
      {"= 3\n", "t.conf:1: unknown setting \"\"; ignored"},
      {"volume = loud\n", "t.conf:1: volume takes a percentage from 0 to 400, not \"loud\"; ignored"},
      {"volume = 401\n", "t.conf:1: volume takes a percentage from 0 to 400, not \"401\"; ignored"},
      {"volume = -1\n", "t.conf:1: volume takes a percentage from 0 to 400, not \"-1\"; ignored"},
      {"volume = 99999999999\n", "t.conf:1: volume takes a percentage from 0 to 400, not \"99999999999\"; ignored"},
      {"window-volume = 101\n", "t.conf:1: window-volume takes a percentage from 0 to 100, not \"101\"; ignored"},
      {"scale = 0\n", "t.conf:1: scale takes a whole number from 1 to 16, not \"0\"; ignored"},
      {"fullscreen = maybe\n", "t.conf:1: fullscreen takes yes or no, not \"maybe\"; ignored"},
      {"blend =\n", "t.conf:1: blend takes yes or no, not \"\"; ignored"},
      {"window-size = 100x100\n",
       "t.conf:1: window-size takes WIDTHxHEIGHT, from 320x240 to 16384x16384, not \"100x100\"; ignored"},
      {"window-size = 800x\n",
       "t.conf:1: window-size takes WIDTHxHEIGHT, from 320x240 to 16384x16384, not \"800x\"; ignored"},
      {"audio-device = a\tb\n", "t.conf:1: audio-device takes a name without control characters, not \"a\\x09b\"; ignored"},
      {"audio-driver = " + std::string(300, 'x') + "\n",
       "t.conf:1: audio-driver takes a name of at most 255 bytes, not \"" + std::string(40, 'x') + "...\"; ignored"},
      // What reaches the terminal cannot drive it.
      {"\x1b[2J\x07\n", "t.conf:1: \"\\x1B[2J\\x07\" is not a \"key = value\" line; ignored"},
  };
  for (const Case& c : cases) {
    Settings s;
    std::vector<std::string> problems = problemsOf(c.text, &s);
    // Stops the test on a wrong count, since problems[0] below must exist.
    ASSERT_EQ(problems.size(), 1u) << c.text;
    EXPECT_EQ(problems[0], c.problem);
  }
  Settings s;
  EXPECT_EQ(problemsOf("volume = 60\nvolume = lots\nfullscreen = yes\n", &s).size(), 1u);
  EXPECT_EQ(s.volumePercent, 60) << "a bad line leaves what an earlier one set";
  EXPECT_EQ(s.fullscreen, true) << "and the lines after it are read";
}

TEST(SettingsFile, WritingBackKeepsCommentsAndUnknownLinesAndReplacesOurKeysInPlace) {
  Settings s;
  s.fullscreen = false;
  s.volumePercent = 50;
  s.windowSize = WindowSize{800, 600};
  const std::string previous =
      "# mine\n"
      "volume = 80\n"
      "colour = blue\n"
      "scale = 2\n"           // unset now: removed
      "fullscreen = yes\n"
      "fullscreen = maybe\n"  // the last line of a key is where it is written
      "garbage\n";
  // Volume changes where it stood, and of the two fullscreen lines the first goes and the last is
  // rewritten as "no". The scale line goes because s has no scale. The window size had no line, so
  // it is added at the end, while the comment, the unknown key and the garbage line stay where
  // they were.
  EXPECT_EQ(app::settingsText(s, previous),
            "# mine\n"
            "volume = 50\n"
            "colour = blue\n"
            "fullscreen = no\n"
            "garbage\n"
            "window-size = 800x600\n");
  std::string fresh = app::settingsText(s, "");
  EXPECT_EQ(fresh.rfind("# ", 0), 0u) << "a new file says what it is";
  std::vector<std::string> problems;
  // What is written must read back as the same settings without a complaint, which ties the
  // writer's spellings to those the parser accepts.
  EXPECT_EQ(app::parseSettings(fresh, "new", problems), s);
  EXPECT_TRUE(problems.empty());
}

TEST(SettingsFile, SavedAtomicallyIntoPrivateFoldersAndReadBack) {
  ScratchDirectory dir;
  // Neither folder exists yet: saving has to make both, and each must be open to its owner only.
  const fs::path path = dir.path() / "config/tidepool/tidepool.conf";
  Settings s;
  s.fullscreen = true;
  s.volumePercent = 50;
  s.audioDevice = "USB Audio";
  // An empty string means success; otherwise saveSettings returns the reason.
  ASSERT_EQ(app::saveSettings(path.string(), s), "");
  // The mask leaves only the read, write and execute bits, so a set-group-ID bit passed down from
  // the parent folder does not disturb the comparison.
  EXPECT_EQ(fs::status(dir.path() / "config").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  std::vector<std::string> problems;
  EXPECT_EQ(app::loadSettings(path.string(), problems), s);
  EXPECT_TRUE(problems.empty());
  // A private file stays private; nothing is left beside it.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  // This save replaces a file that exists, unlike the first, so here its mode must be carried over
  // to the new contents.
  s.volumePercent = 70;
  ASSERT_EQ(app::saveSettings(path.string(), s), "");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Counts the folder's entries: one is the settings file alone, so a temporary file left by the
  // save would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(app::loadSettings(path.string(), problems).volumePercent, 70);
  // A file kept elsewhere through a link is written there, and the link stays.
  fs::create_directory("dotfiles");
  fs::rename(path, "dotfiles/tidepool.conf");
  // The target is given as a full path because a relative one would be resolved from the link's
  // own folder, not from the current directory.
  fs::create_symlink(dir.path() / "dotfiles/tidepool.conf", path);
  s.volumePercent = 90;
  ASSERT_EQ(app::saveSettings(path.string(), s), "");
  // Renaming a new file onto the link's own path would have put a plain file in its place; the
  // save must follow the link first. The next check reads the target by its real name.
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(app::loadSettings("dotfiles/tidepool.conf", problems).volumePercent, 90);
  EXPECT_TRUE(problems.empty());
}

TEST(SettingsFile, WhatCannotBeReadOrWrittenIsSaidAndLeftAlone) {
  ScratchDirectory dir;
  std::vector<std::string> problems;
  EXPECT_EQ(app::loadSettings("missing.conf", problems), Settings());
  EXPECT_TRUE(problems.empty()) << "no file yet is no problem";

  fs::create_directory("folder.conf");
  EXPECT_EQ(app::loadSettings("folder.conf", problems), Settings());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "folder.conf: not a file; ignored");

  const std::string big(100 * 1024, 'x');
  // The temporary stream closes at the end of this statement, so the whole 100 KiB is on disk
  // before it is loaded.
  std::ofstream("big.conf") << big;
  // Emptied so that the count below is of this file's problems alone, without the folder's
  // message.
  problems.clear();
  app::loadSettings("big.conf", problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "big.conf: larger than 64 KiB, not a settings file; ignored");
  Settings s;
  s.volumePercent = 10;
  // The size limit guards saving as well as loading: the call must return a reason and leave the
  // bytes as they were.
  EXPECT_NE(app::saveSettings("big.conf", s), "");
  EXPECT_EQ(readFile("big.conf"), big) << "some other file: not written over";

  // A plain file stands where a folder is needed, so making the folder fails whatever rights the
  // test runs with.
  std::ofstream("blocker") << "a file where the folder would be";
  EXPECT_NE(app::saveSettings("blocker/tidepool/tidepool.conf", s).find("cannot make the folder"), std::string::npos);
}

// An absolute configuration folder is used as it is, even without a home. A relative or empty one
// falls back to .config under the home, and with neither the path is empty: there is nowhere to
// keep settings.
TEST(SettingsFile, PathFollowsTheXdgRules) {
  EXPECT_EQ(app::settingsPath("/home/u", ""), "/home/u/.config/tidepool/tidepool.conf");
  EXPECT_EQ(app::settingsPath("/home/u", "/cfg"), "/cfg/tidepool/tidepool.conf");
  EXPECT_EQ(app::settingsPath("/home/u", "cfg"), "/home/u/.config/tidepool/tidepool.conf") << "relative: no setting";
  EXPECT_EQ(app::settingsPath("", "/cfg"), "/cfg/tidepool/tidepool.conf");
  EXPECT_EQ(app::settingsPath("", ""), "");
}

// Parses args over defaults made from remembered, so an option not given keeps its remembered
// value. The program's name goes first because parseOptions takes a whole argv. The casts only
// satisfy its type: the strings are literals and must not be written to. The error text is
// dropped, and a refusal shows as an empty result.
std::optional<app::LaunchOptions> parseOver(std::vector<const char*> args, const Settings& remembered) {
  std::vector<char*> argv = {const_cast<char*>("tidepool")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  std::string error;
  return app::parseOptions(int(argv.size()), argv.data(), error, app::optionsFrom(remembered));
}

TEST(RememberedSettings, TheCommandLineOverridesTheFile) {
  Settings remembered;
  remembered.fullscreen = true;
  remembered.windowSize = WindowSize{1000, 700};
  remembered.volumePercent = 50;
  remembered.windowVolumePercent = 60;
  remembered.blend = false;
  remembered.audioDriver = "alsa";
  remembered.audioDevice = "USB Audio";
  auto o = parseOver({}, remembered);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->fullscreen);
  EXPECT_EQ(o->windowSize, (WindowSize{1000, 700}));
  EXPECT_EQ(o->card.volumePercent, 50);
  EXPECT_EQ(o->windowVolumePercent, 60);
  EXPECT_FALSE(o->blend);
  EXPECT_EQ(o->audioDriver, "alsa");
  EXPECT_EQ(o->audioDevice, "USB Audio");
  // Each option undoes one remembered value, and two of them go back to a default: --blend turns
  // blending on again, and an empty device name replaces the remembered one.
  o = parseOver({"--scale", "2", "--volume", "80", "--blend", "--audio-device", ""}, remembered);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->scale, 2);
  EXPECT_EQ(o->windowSize, WindowSize()) << "--scale over a remembered size";
  EXPECT_EQ(o->card.volumePercent, 80);
  EXPECT_TRUE(o->blend);
  EXPECT_EQ(o->audioDevice, "") << "the default device again";
  // The size is cleared first so that the remembered scale stands alone and is not measured
  // against a remembered size.
  remembered.windowSize.reset();
  remembered.scale = 3;
  EXPECT_EQ(parseOver({}, remembered)->scale, 3);
}

TEST(RememberedSettings, TheWindowAsItClosedIsWhatIsRemembered) {
  app::LaunchOptions scaled;
  scaled.scale = 3;
  app::LaunchOptions sized;
  sized.windowSize = {2000, 1500};  // larger than this desktop: opened smaller
  app::LaunchOptions plain;
  struct Case {
    const char* what;
    // A reference to the options above, which therefore have to outlive the table.
    const app::LaunchOptions& ran;
    // In order: fullscreen, the size the window opened with, the size it closed with, and the
    // volume; a fifth value, used further down, is the window's own volume.
    app::WindowAtClose closing;
    // A size is remembered if the user changed it, that is if the closing size differs from the
    // opening one; it then takes the place of a scale. Without a change the launch's own request
    // stays: 2000x1500 is kept though the window opened and closed at 1280x1000.
    std::optional<WindowSize> size;
    std::optional<int> scale;
  } cases[] = {
      {"the default size, untouched", plain, {false, {960, 720}, {960, 720}, 100}, std::nullopt, std::nullopt},
      {"resized", plain, {false, {960, 720}, {1000, 700}, 100}, WindowSize{1000, 700}, std::nullopt},
      {"a scale, untouched", scaled, {false, {960, 720}, {960, 720}, 100}, std::nullopt, 3},
      {"a scale, then resized", scaled, {false, {960, 720}, {640, 480}, 100}, WindowSize{640, 480}, std::nullopt},
      {"a size kept while the desktop is smaller", sized, {true, {1280, 1000}, {1280, 1000}, 100},
       WindowSize{2000, 1500}, std::nullopt},
  };
  for (const Case& c : cases) {
    Settings s = app::settingsAtClose(c.ran, c.closing);
    EXPECT_EQ(s.windowSize, c.size) << c.what;
    EXPECT_EQ(s.scale, c.scale) << c.what;
    EXPECT_EQ(s.fullscreen, c.closing.fullscreen) << c.what;
  }
  app::LaunchOptions ran;
  ran.card.volumePercent = 50;
  ran.blend = false;
  ran.audioDriver = "alsa";
  // The run began with volume 50 and closed at 30: the closing value wins, while the options the
  // window does not report, blending and the driver, come from the launch.
  Settings s = app::settingsAtClose(ran, {true, {960, 720}, {960, 720}, 30, 70});
  EXPECT_EQ(s.volumePercent, 30) << "the volume as the window left it";
  EXPECT_EQ(s.windowVolumePercent, 70) << "and the device's, as + and - left it";
  EXPECT_FALSE(app::settingsAtClose(ran, {true, {960, 720}, {960, 720}, 30, 100}).windowVolumePercent)
      << "at full, the device's volume leaves the file";
  EXPECT_EQ(s.blend, false);
  EXPECT_EQ(s.audioDriver, "alsa");
  EXPECT_FALSE(s.audioDevice) << "the default device is not named";
}

}  // namespace

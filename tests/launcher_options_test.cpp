// The launcher's command line: how options and values may be spelled, what it refuses and
// why, what the start point, recording, blending and card options set, and the option list
// of --help.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/launcher.h"

namespace {

// Turns argument lists into launch options or refusals and compares the outcome with tables. Each
// list goes through parse, which puts a program name in front, as main would receive it, and casts
// away const to get the char** that parseOptions takes. The array has no null entry at its end, so
// the count alone bounds it. An empty optional means a refusal, with its reason in error;
// otherwise the fields of the result are checked.
std::optional<app::LaunchOptions> parse(std::vector<const char*> args, std::string& error) {
  std::vector<char*> argv = {const_cast<char*>("tidepool")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return app::parseOptions(int(argv.size()), argv.data(), error);
}

// 600 is the memory figure when --memory is absent. The row with -h in the middle shows that
// asking for help does not stop the reading: --memory 100 after it still counts.
TEST(LauncherOptions, SpellingsOfOptionsAndValues) {
  struct Case {
    std::vector<const char*> args;
    std::string keys;
    uint32_t memoryKiB;
    bool headless;
  } cases[] = {
      {{"--keys=2x"}, "2x", 600, false},
      {{"--keys", "-x"}, "-x", 600, false},  // a value may begin with a dash
      {{"--keys="}, "", 600, false},
      {{"--memory", "16", "--memory=32"}, "", 32, false},  // the last one given holds
      {{"--headless", "-h", "--memory", "100"}, "", 100, true},  // a letter among names
      {{"--headless", "--"}, "", 600, true},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    // The lines below dereference the optional, so a refusal has to end the test here.
    ASSERT_TRUE(o) << c.args[0] << ": " << error;
    EXPECT_EQ(o->machine.keys, c.keys) << c.args[0];
    EXPECT_EQ(o->machine.memoryKiB, c.memoryKiB) << c.args[0];
    EXPECT_EQ(o->headless, c.headless) << c.args[0];
  }
  std::string error;
  // Checked apart from the table, which has no column for showHelp.
  auto help = parse({"-h"}, error);
  ASSERT_TRUE(help) << error;
  EXPECT_TRUE(help->showHelp);
}

// The whole text is compared, so a change in wording, in the order of suggestions or in a stated
// limit fails here. The -5 after --start-at is first taken as its value and then refused for its
// form, not reported as an unknown option.
TEST(LauncherOptions, RefusalsSayWhatWasWrong) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--keys"}, "option --keys needs a value"},
      {{"--headless", "--trace"}, "option --trace needs a value"},
      {{"--headless=yes"}, "option --headless takes no value"},
      // Whole names only, and a near miss gets a suggestion: a typo, a swap, a shortened name.
      {{"--headles"}, "unknown option --headles (did you mean --headless?)"},
      {{"--scnee", "tunnel"}, "unknown option --scnee (did you mean --scene?)"},
      {{"--head"}, "unknown option --head (did you mean --headless?)"},
      {{"--no"}, "unknown option --no (did you mean --no-card, --no-blend or --no-config?)"},
      {{"--sc=2"}, "unknown option --sc (did you mean --screenshot, --scale or --scene?)"},
      {{"--start-at", "1:60"}, "--start-at takes a position as M:SS or seconds, such as 1:40 or 100"},
      {{"--start-at", "-5"}, "--start-at takes a position as M:SS or seconds, such as 1:40 or 100"},
      {{"--wobble=1"}, "unknown option --wobble (see --help)"},
      {{"-x"}, "unknown option -x (see --help)"},
      {{"stray"}, "unexpected argument stray (see --help)"},
      {{"--", "--headless"}, "unexpected argument --headless (see --help)"},
      {{"--scale=0"}, "--scale takes a whole number from 1 to 16"},
      // The settings file keeps the name on a line of its own.
      {{"--audio-device", "x\nvolume = 0"}, "--audio-device takes a name without control characters"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.args, error)) << c.args[0];
    EXPECT_EQ(error, c.error) << c.args[0];
  }
}

TEST(LauncherOptions, StartPointsRecordingAndBlending) {
  struct Case {
    std::vector<const char*> args;
    // An empty string still expects a start point, one given by cue alone: --from-cue 14 yields ""
    // and 14, while --scene cubes yields an operation name and cue 0.
    const char* sceneOperation;  // nullptr: no start point
    int cue;
    bool headless;
    const char* record;
    int fps;
    bool blend;
  } cases[] = {
      {{}, nullptr, 0, false, "", 0, true},
      {{"--scene", "cubes"}, "runVectorObjectScene", 0, false, "", 0, true},
      {{"--from-cue", "14", "--no-blend"}, "", 14, false, "", 0, false},
      {{"--record", "show.webm"}, nullptr, 0, true, "show.webm", 0, true},
      {{"--record", "show.mp4", "--record-fps", "60"}, nullptr, 0, true, "show.mp4", 60, true},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_TRUE(o) << name << ": " << error;
    EXPECT_EQ(o->startPoint.has_value(), c.sceneOperation != nullptr) << name;
    if (o->startPoint) {
      EXPECT_EQ(o->startPoint->sceneOperation, c.sceneOperation) << name;
      EXPECT_EQ(o->startPoint->cue, c.cue) << name;
    }
    EXPECT_EQ(o->headless, c.headless) << name;
    EXPECT_EQ(o->recordPath, c.record) << name;
    EXPECT_EQ(o->recordFps, c.fps) << name;
    EXPECT_EQ(o->blend, c.blend) << name;
  }
  // --seconds and --record-fps are refused here for want of --record, beside which other rows
  // accept them. Every row needs at least two entries, because the messages below read args[1].
  const std::vector<std::vector<const char*>> refused = {
      {"--scene", "title"},        {"--from-cue", "0"},
      {"--scene", "tunnel", "--headless"}, {"--seconds", "10"},
      {"--record", "show.avi"},    {"--record-fps", "30"},
  };
  for (const auto& args : refused) {
    std::string error;
    EXPECT_FALSE(parse(args, error)) << args[0] << " " << args[1];
    EXPECT_FALSE(error.empty()) << args[0] << " " << args[1];
  }
  // A recording from a scene: the start is the stretch's, nothing is watched in the window.
  std::string error;
  // With --record, --scene fills recordStart and leaves startPoint empty; without it, as in the
  // cubes row above, the same option fills startPoint.
  auto stretch = parse({"--record", "show.mkv", "--scene", "discs", "--seconds", "20"}, error);
  ASSERT_TRUE(stretch) << error;
  EXPECT_FALSE(stretch->startPoint);
  ASSERT_TRUE(stretch->recordStart);
  EXPECT_EQ(stretch->recordStart->sceneOperation, "runDiscScene");
  EXPECT_EQ(stretch->recordSeconds, 20);
}

// The port is read as hexadecimal with or without 0x, so 240 gives 0x240. In rows with ok false
// the later columns are fillers: the loop moves on before comparing them.
TEST(LauncherOptions, CardOptions) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
    bool present;
    int port;  // -1: every base
    std::string wav;
    // The default lets rows without --volume leave this column out and expect 100.
    int volume = 100;
  } cases[] = {
      {{}, true, true, -1, ""},
      {{"--card-port", "240"}, true, true, 0x240, ""},
      {{"--card-port", "0x210", "--wav", "x.wav"}, true, true, 0x210, "x.wav"},
      {{"--card-port=250", "--wav=-", "--volume=40"}, true, true, 0x250, "-", 40},
      {{"--volume", "0"}, true, true, -1, "", 0},
      {{"--volume", "401"}, false, true, -1, ""},
      {{"--volume", "50%"}, false, true, -1, ""},
      {{"--no-card"}, true, false, -1, ""},
      {{"--card-port", "245"}, false, true, -1, ""},
      {{"--card-port", "300"}, false, true, -1, ""},
      {{"--card-port", "2x0"}, false, true, -1, ""},
      {{"--audio-latency", "0"}, false, true, -1, ""},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    ASSERT_EQ(o.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
    if (!o) continue;
    EXPECT_EQ(o->card.present, c.present);
    EXPECT_EQ(o->card.port ? int(*o->card.port) : -1, c.port);
    EXPECT_EQ(o->wavPath, c.wav);
    EXPECT_EQ(o->card.volumePercent, c.volume);
  }
}

// A synopsis too wide for its column keeps a line to itself, and its text starts below at the
// common indent. In the last entry 60 + 1 + 20 = 81 characters are too many for one line, so the
// break falls at the first space, while 20 + 1 + 10 = 31 fit together on the second.
TEST(LauncherOptions, HelpPutsEachTextBesideItsOptionWrappedToTheWidth) {
  std::string help = app::formatOptionHelp({
      {"--short X", "one line"},
      {"--a-synopsis-too-long-for-its-column", "below it"},
      {"--wrapped", std::string(60, 'a') + " " + std::string(20, 'b') + " " + std::string(10, 'c')},
  });
  EXPECT_EQ(help,
            "  --short X               one line\n"
            "  --a-synopsis-too-long-for-its-column\n"
            "                          below it\n"
            "  --wrapped               " + std::string(60, 'a') + "\n"
            "                          " + std::string(20, 'b') + " " + std::string(10, 'c') + "\n");
}

}  // namespace

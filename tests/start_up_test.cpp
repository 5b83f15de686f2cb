// The program's start-up up to the module step, run as a user would run it headless.
#include <gtest/gtest.h>

#include <map>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/pc.h"
#include "player/card_registers.h"
#include "shell/entry.h"
#include "tests/support/test_machine.h"
#include "video/title_picture.h"

namespace {

using testing_support::parseTraceLine;
using testing_support::runOnExactMachine;
using testing_support::ScratchDirectory;

// Converts each picture as it arrives and files it under its refresh number, to be looked up after
// the run.
class PictureLog : public platform::FrameListener {
 public:
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override { shown[refresh] = platform::toRgb(picture); }
  std::map<int64_t, platform::RgbFrame> shown;
};

// Widens a 6-bit palette triplet to 0xRRGGBB, rounding to nearest: 63 gives 255 and 32 gives 130.
uint32_t hostColour(const uint8_t* rgb6) {
  auto to8 = [](uint8_t c) { return uint32_t((c * 255 + 31) / 63); };
  return to8(rgb6[0]) << 16 | to8(rgb6[1]) << 8 | to8(rgb6[2]);
}

TEST(StartUp, PortQuestionIgnoresOtherKeysAndTakesTheFirstValidOne) {
  // In "5\r21" the 5 and the Enter are refused, 2 selects 0x210 + 2 * 0x10 = 0x230, and the 1
  // stays unread, hence three keys.
  struct Case {
    const char* keys;
    uint16_t port;
    int keysRead;
  } cases[] = {{"0", 0x210, 1}, {"x9a3", 0x240, 4}, {"4", 0x250, 1}, {"5\r21", 0x230, 3}};
  for (const Case& c : cases) {
    platform::MachineConfig config;
    config.keys = c.keys;
    // Cleared so that a port left by the case before cannot satisfy the check.
    cardPort = 0;
    auto result = runOnExactMachine(config, askCardPort);
    EXPECT_EQ(cardPort, c.port) << c.keys;
    EXPECT_EQ(result.printed,
              "If you have a GUS you will hear great music at..\r\n0 = 210h, 1 = 220h, 2 = 230h, 3 = 240h, 4 = 250h..? ")
        << "nothing is echoed";
    int keys = 0;
    // The comparison is true only for events that begin with "key ", and then adds 1 to the count.
    for (const auto& line : result.trace) keys += parseTraceLine(line).event.rfind("key ", 0) == 0;
    EXPECT_EQ(keys, c.keysRead) << c.keys;
  }
}

// Without a module: port question, title fade, then the module message in text mode, exit 1.
TEST(StartUp, MissingModuleEndsAfterTheTitleHasFadedIn) {
  ScratchDirectory dir;
  platform::MachineConfig config;
  config.keys = "x2";
  PictureLog pictures;
  auto result = runOnExactMachine(config, runProgram, [&](platform::Machine& m) { m.addFrameListener(&pictures); });
  EXPECT_EQ(result.exitCode, 1);

  std::vector<std::string> events;
  std::map<std::string, long long> at;
  for (const auto& line : result.trace) {
    auto t = parseTraceLine(line);
    events.push_back(t.event);
    // Only the first refresh of each event text is kept; "mode 3" occurs twice, so its return is
    // searched for separately below.
    if (!at.count(t.event)) at[t.event] = t.refresh;
  }
  const std::vector<std::string> expected = {
      "mode 3", "print \"If you have a GUS you will hear great music at..\\r\\n0 = 210h, 1 = 220h, 2 = 230h, 3 = 240h, 4 = 250h..? \"",
      "key x", "key 2", "mode 13h", "mode 3", "print \"Something wrong with the GUS init/modfile !?!\"", "exit 1"};
  // Must stop the test on a mismatch: at["mode 13h"] below would quietly insert 0 for an event
  // that never came.
  ASSERT_EQ(events, expected);
  long long modeText = 0;
  for (const auto& line : result.trace) {
    auto t = parseTraceLine(line);
    if (t.event == "mode 3") modeText = t.refresh;
  }
  EXPECT_GE(modeText - at["mode 13h"], 64);

  // Refresh 3 shows the port question; the refresh before text mode returns shows the title at
  // its full palette.
  ASSERT_TRUE(pictures.shown.count(3));
  EXPECT_EQ(pictures.shown[3].width, 720);
  const platform::RgbFrame& last = pictures.shown[modeText - 1];
  ASSERT_EQ(last.width, 320);
  // Samples a sparse grid of the title, whose top left corner sits at (75, 50) on the screen.
  for (int y = 0; y < kTitleHeight; y += 5) {
    for (int x = 0; x < kTitleWidth; x += 7) {
      // A 768-byte palette, 256 triplets, comes before the pixels, so index 2 has its colour at
      // byte 6.
      uint8_t index = TitlePicture[std::size_t(768 + y * kTitleWidth + x)];
      ASSERT_EQ(last.pixels[std::size_t((50 + y) * 320 + 75 + x)], hostColour(&TitlePicture[index * 3u])) << x << "," << y;
    }
  }
}

}  // namespace

// The page's host side, off the browser: its pacer on a scripted clock, its sound blocks and
// its pictures.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/web/web_pacer.h"
#include "platform/host/web/web_pictures.h"
#include "platform/host/web/web_sound.h"
#include "platform/pc/machine.h"

namespace {

using platform::EmuTime;
constexpr EmuTime kMs = platform::kUnitsPerSecond / 1000;

// A page whose clocks move only while the flow yields (and when a test says the flow computed).
class ScriptedPage : public platform::WebHost {
 public:
  double clockSeconds() override { return clock; }
  uint32_t clockEpoch() override { return epoch; }
  double pageSeconds() override { return page; }
  void yield(int ms) override {
    yields.push_back(ms);
    clock += ms / 1000.0;
    page += ms / 1000.0;
  }
  double clock = 0;
  double page = 0;
  uint32_t epoch = 0;
  std::vector<int> yields;
};

TEST(WebPacer, SleepsInShortStepsUntilTheClockIsWithinTheLead) {
  platform::Machine machine{{}};
  ScriptedPage page;
  page.clock = 100.0;  // the page's clock has long been running
  platform::WebPacer pacer(page, 20 * kMs);
  pacer.pace(machine, 20 * kMs, false);  // within the lead: at once
  EXPECT_TRUE(page.yields.empty());
  pacer.pace(machine, 95 * kMs, false);  // the clock must reach 75 ms
  EXPECT_GE(page.clock - 100.0, 0.075 - 1e-9);
  EXPECT_LT(page.clock - 100.0, 0.075 + 0.002);
  for (int ms : page.yields) {
    EXPECT_GE(ms, 1);
    EXPECT_LE(ms, platform::WebPacer::kLongestSleepMs);
  }
  EXPECT_EQ(pacer.sleeps(), page.yields.size());

  // The audio context starts: its clock reads something else entirely, and the pacer counts
  // from where the machine stands (0) again rather than running free.
  page.epoch = 1;
  page.clock = 5000.0;
  page.yields.clear();
  pacer.pace(machine, 50 * kMs, false);
  EXPECT_GE(page.clock - 5000.0, 0.030 - 1e-9);
  EXPECT_FALSE(page.yields.empty());
}

TEST(WebPacer, UnpacedItStillYieldsOftenAndTakesTheKeysTypedMeanwhile) {
  platform::Machine machine{{}};
  ScriptedPage page;
  platform::WebPacer pacer(page, 20 * kMs);
  pacer.runUnpaced();
  for (int step = 0; step < 12; ++step) {
    page.page += 0.006;  // the machine computes for 6 ms of the page's time between steps
    pacer.pace(machine, EmuTime(step) * 3600 * platform::kUnitsPerSecond, false);  // hours ahead
  }
  // Yields just to let the browser run, once 15 ms of computing have passed: never held back.
  EXPECT_EQ(page.yields, std::vector<int>(4, 0));
  EXPECT_EQ(page.clock, 0.0);
  pacer.pressKey('k');
  pacer.pace(machine, 0, false);
  EXPECT_EQ(machine.waitKey(), 'k');
}

TEST(WebSound, BlocksAtOneRateHashedWhetherPlayedOrNot) {
  struct Block {
    std::size_t frames;
    double rate;
  };
  std::vector<Block> played;
  bool audible = true;
  platform::WebSound sound([&](const float*, std::size_t frames, double rate) { played.push_back({frames, rate}); },
                           [&] { return audible; }, 4);
  std::vector<float> frames(2 * 6, 0.25f);
  sound.writeFrames(frames.data(), 6, 32000);  // one block of 4, 2 gathered
  sound.writeFrames(frames.data(), 1, 44100);  // a new rate: the 2 go first
  audible = false;
  sound.writeFrames(frames.data(), 3, 44100);  // fast-forward: dropped, yet counted
  audible = true;
  sound.writeFrames(frames.data(), 2, 44100);
  sound.flush();
  ASSERT_EQ(played.size(), 4u);
  EXPECT_EQ(played[0].frames, 4u);
  EXPECT_EQ(played[1].frames, 2u);
  EXPECT_EQ(played[1].rate, 32000);
  EXPECT_EQ(played[2].frames, 1u);
  EXPECT_EQ(played[3].frames, 2u);
  EXPECT_EQ(played[3].rate, 44100);
  EXPECT_EQ(sound.frames(), 12u);

  // The hash follows every byte in order: another split of the same frames gives the same.
  platform::WebSound whole([](const float*, std::size_t, double) {}, [] { return false; });
  std::vector<float> all(2 * 12, 0.25f);
  whole.writeFrames(all.data(), 12, 44100);
  EXPECT_EQ(whole.hash(), sound.hash());
  all[5] = -0.25f;
  platform::WebSound other([](const float*, std::size_t, double) {}, [] { return false; });
  other.writeFrames(all.data(), 12, 44100);
  EXPECT_NE(other.hash(), sound.hash());
}

TEST(WebPictures, KeepsTheRefreshesAskedForBeforeTheyAreOver) {
  platform::WebPictures pictures;
  platform::VgaPicture picture;
  picture.width = 2;
  picture.height = 1;
  picture.pixels = {0, 1};
  picture.dac[3] = 63;  // entry 1: full red
  picture.dac[5] = 32;
  EXPECT_TRUE(pictures.want(3));
  pictures.onCapture(0, picture);
  for (int64_t r = 0; r <= 4; ++r) pictures.onRefreshEnd(r, picture);
  EXPECT_FALSE(pictures.want(2));  // over, and not kept
  EXPECT_EQ(pictures.kept(2), nullptr);
  const platform::RgbaPicture* kept = pictures.kept(3);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->bytes, (std::vector<uint8_t>{0, 0, 0, 255, 255, 0, 130, 255}));
  EXPECT_EQ(pictures.serial(), 0u);  // taken, but not shown before the clock reaches refresh 0
  pictures.showUpTo(0);
  EXPECT_EQ(pictures.shown().bytes, kept->bytes);
  EXPECT_EQ(pictures.serial(), 1u);
  pictures.drop(3);
  EXPECT_EQ(pictures.kept(3), nullptr);

  // Pictures wait for the clock to reach the refresh they were taken in.
  platform::VgaPicture later = picture;
  later.pixels = {1, 1};
  pictures.onCapture(5, picture);
  pictures.onCapture(6, later);
  pictures.showUpTo(4);
  EXPECT_EQ(pictures.serial(), 1u);
  pictures.showUpTo(5);
  EXPECT_EQ(pictures.shown().bytes[0], 0);
  pictures.showUpTo(9);
  EXPECT_EQ(pictures.serial(), 3u);
  EXPECT_EQ(pictures.shown().bytes[0], 255);
}

}  // namespace

// The page's host side, off the browser: its pacer on a scripted clock, its sound blocks and
// its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  pacer.pace(machine, 95 * kMs, false);  // the clock must reach 75 ms, and sleeps a little past
  EXPECT_GE(page.clock - 100.0, 0.075 - 1e-9);
  EXPECT_LE(page.clock - 100.0, 0.075 + platform::WebPacer::kWakeSlackMs / 1000.0 + 1e-9);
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
  for (int64_t r = 0; r <= 4; ++r) pictures.onRefreshEnd(r, picture);
  EXPECT_FALSE(pictures.want(2));  // over, and not kept
  EXPECT_EQ(pictures.kept(2), nullptr);
  const platform::RgbaPicture* kept = pictures.kept(3);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->bytes, (std::vector<uint8_t>{0, 0, 0, 255, 255, 0, 130, 255}));
  EXPECT_EQ(pictures.serial(), 0u);  // taken, but not shown before a display frame reaches them
  pictures.showUpTo(4, true);
  EXPECT_EQ(pictures.shown().bytes, kept->bytes);  // five equal refreshes mix to the same
  EXPECT_EQ(pictures.serial(), 1u);
  EXPECT_EQ(pictures.shownRefresh(), 4);
  pictures.drop(3);
  EXPECT_EQ(pictures.kept(3), nullptr);
}

// A display frame shows the refreshes since the frame before: mixed, or the newest; a frame that
// comes before the next refresh is over, or that shows the same picture again, draws nothing new.
TEST(WebPictures, DisplayFramesMixTheRefreshesTheyCoverOrShowTheNewest) {
  platform::VgaPicture dark;
  dark.width = 1;
  dark.height = 1;
  dark.pixels = {0};
  platform::VgaPicture lit = dark;
  lit.dac[0] = lit.dac[1] = lit.dac[2] = 63;
  struct Case {
    bool blend;
    uint8_t level;  // of the frame that covers refreshes 1 and 2
  };
  for (Case c : {Case{true, 128}, Case{false, 255}}) {
    platform::WebPictures pictures;
    pictures.onRefreshEnd(0, dark);
    pictures.onRefreshEnd(1, dark);
    pictures.onRefreshEnd(2, lit);
    pictures.showUpTo(0, c.blend);
    EXPECT_EQ(pictures.shown().bytes[0], 0);
    pictures.showUpTo(0, c.blend);  // no refresh since
    EXPECT_EQ(pictures.serial(), 1u);
    pictures.showUpTo(2, c.blend);
    EXPECT_EQ(pictures.shown().bytes[0], c.level) << c.blend;
    EXPECT_EQ(pictures.shownRefresh(), 2);
    EXPECT_EQ(pictures.serial(), 2u);
    pictures.onRefreshEnd(3, lit);
    pictures.onRefreshEnd(4, lit);
    pictures.showUpTo(3, c.blend);
    EXPECT_EQ(pictures.shown().bytes[0], 255);
    uint64_t serial = pictures.serial();
    pictures.showUpTo(9, c.blend);  // refresh 4: the same picture again
    EXPECT_EQ(pictures.serial(), serial);
    EXPECT_EQ(pictures.shownRefresh(), 4);
  }
}

// Ctrl+F5's picture: 4:3 at the window's screenshot size, the native pixels as sharp blocks.
TEST(WebPictures, TheScreenshotIsTheShownPictureAtTheWindowsSize) {
  platform::WebPictures pictures;
  platform::VgaPicture picture;
  picture.width = 320;
  picture.height = 200;
  picture.pixels.assign(320 * 200, 0);
  picture.pixels[0] = 1;
  picture.dac[3] = 63;
  pictures.onRefreshEnd(0, picture);
  pictures.showUpTo(0, true);
  const platform::RgbaPicture& shot = pictures.screenshot();
  ASSERT_EQ(shot.width, 1600);
  ASSERT_EQ(shot.height, 1200);
  auto red = [&](int x, int y) { return shot.bytes[(std::size_t(y) * 1600 + std::size_t(x)) * 4]; };
  EXPECT_EQ(red(4, 5), 255);  // native pixel (0, 0): 5 × 6 host pixels
  EXPECT_EQ(red(5, 0), 0);
  EXPECT_EQ(red(0, 6), 0);
}

// The audio clock reports its time in bunched steps; display frames read the steady clock at
// their own timestamps and must see a straight line, never ahead of the sound by more than the
// bound, never running back, following the sound's rate where it differs from the page's.
TEST(SteadyClock, FollowsABunchedAudioClockOnAStraightLine) {
  platform::SteadyClock clock;
  const double rate = 1.0005;  // the sound device runs a little fast against the page's clock
  double sound = 0, worstAhead = -1, last = -1;
  std::vector<double> offsets;
  int bunch = 0;
  for (int step = 0; step < 60 * 20; ++step) {  // 20 s, updates and frames at 60 Hz
    double page = 100.0 + step / 60.0;
    // The sound's time moves on in steps of 128 frames at 30 870 Hz, two to five at once.
    double truth = (page - 100.0) * rate;
    if (++bunch % 3 == 0) {
      while (sound + 128 / 30870.0 <= truth) sound += 128 / 30870.0;
    }
    double steady = clock.update(page, sound);
    double frame = clock.at(page + 0.004);
    EXPECT_GE(steady, last);
    EXPECT_GE(frame, steady);
    last = frame;
    worstAhead = std::max(worstAhead, steady - sound);
    if (step >= 60 * 5) offsets.push_back(frame - truth);  // after 5 s to settle
  }
  EXPECT_LE(worstAhead, platform::SteadyClock::kMostAhead + 1e-9);
  double mean = 0;
  for (double o : offsets) mean += o / double(offsets.size());
  double variance = 0;
  for (double o : offsets) variance += (o - mean) * (o - mean) / double(offsets.size());
  EXPECT_LT(std::sqrt(variance), 0.001);  // against the steps' 4 to 21 ms
  // It keeps the sound's pace: the offset does not wander between the two halves.
  double first = 0, second = 0;
  std::size_t half = offsets.size() / 2;
  for (std::size_t i = 0; i < half; ++i) first += offsets[i] / double(half);
  for (std::size_t i = half; i < 2 * half; ++i) second += offsets[i] / double(half);
  EXPECT_LT(std::fabs(second - first), 0.001);
}

TEST(SteadyClock, HoldsInAGapAndJumpsOnlyForward) {
  platform::SteadyClock clock;
  double t = 0;
  for (int i = 0; i < 60; ++i, t += 0.01) clock.update(t, t);
  // The sound stands still for 200 ms: the clock stops just ahead of it.
  double held = 0;
  for (int i = 0; i < 20; ++i, t += 0.01) held = clock.update(t, 0.6);
  EXPECT_NEAR(held, 0.6 + platform::SteadyClock::kMostAhead, 1e-9);
  // It plays on from there: the clock goes on from where it stood, never back.
  double next = clock.update(t, 0.6 + 0.01);
  EXPECT_GE(next, held);
  EXPECT_LE(next, 0.61 + platform::SteadyClock::kMostAhead + 1e-9);
  // A sound clock far ahead (a new stretch of sound after a long stall) is jumped to at once.
  EXPECT_NEAR(clock.update(t + 0.01, 5.0), 5.0, 1e-9);
  clock.reset();
  EXPECT_NEAR(clock.update(t + 0.02, 1.0), 1.0, 1e-9);  // a new clock: its reading, whatever it is
}

}  // namespace

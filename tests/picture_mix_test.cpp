// The mix of the refreshes that fall into one host frame, and the displays it is for.
#include <gtest/gtest.h>

#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/rgb_frame.h"

namespace {

using platform::RgbFrame;

RgbFrame solid(int w, int h, uint32_t rgb) { return RgbFrame{w, h, std::vector<uint32_t>(std::size_t(w) * h, rgb)}; }

TEST(PictureMix, WeightedAverageRoundedPerChannel) {
  platform::PictureMix mix;
  RgbFrame out;
  mix.add(solid(2, 1, 0x00FF0010), 3);
  mix.add(solid(2, 1, 0x00000020), 1);
  mix.take(out);
  // red (255*3+0)/4 = 191.25, green 0, blue (16*3+32)/4 = 20
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x00BF0014));
  EXPECT_TRUE(mix.empty());

  mix.add(solid(2, 1, 0x00000001), 1);
  mix.add(solid(2, 1, 0x00000002), 1);
  mix.take(out);
  EXPECT_EQ(out.pixels[0], 0x00000002u) << "halves round up";

  // Three different pictures, and two of which one comes back: the plain average.
  for (auto pictures : {std::vector<uint32_t>{0x10, 0x20, 0x30}, std::vector<uint32_t>{0x10, 0x40, 0x10}}) {
    for (uint32_t p : pictures) mix.add(solid(2, 1, p), 1);
    mix.take(out);
    EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x20)) << std::hex << pictures[1];
  }

  // One picture many times is that picture; a picture of another size starts the mix again.
  for (int i = 0; i < 5; ++i) mix.add(solid(2, 1, 0x00123456), 1);
  mix.take(out);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x00123456));
  mix.add(solid(2, 1, 0x00FFFFFF), 1);
  mix.add(solid(4, 1, 0x00000000), 1);
  mix.take(out);
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(4, 0));
}

TEST(PictureMix, BlendingOnlyOnDisplaysAwayFrom70Hz) {
  EXPECT_TRUE(platform::displayNeedsBlending(60));
  EXPECT_TRUE(platform::displayNeedsBlending(75));
  EXPECT_TRUE(platform::displayNeedsBlending(144));
  EXPECT_FALSE(platform::displayNeedsBlending(70));
  EXPECT_FALSE(platform::displayNeedsBlending(71));
}

}  // namespace

// The recorder's frames made in bands beside the machine: byte for byte the frame of the whole
// picture scaled and converted at once, for every native size, band count and output size, and
// delivered in order until a delivery fails.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "app/recorder.h"
#include "platform/host/picture/frame_maker.h"
#include "platform/host/picture/sharp_scaler.h"
#include "platform/host/picture/yuv_frame.h"

namespace {

using platform::RgbFrame;

RgbFrame randomPicture(int w, int h, uint32_t seed) {
  std::mt19937 random(seed);
  RgbFrame picture{w, h, std::vector<uint32_t>(std::size_t(w) * std::size_t(h))};
  for (uint32_t& p : picture.pixels) p = random() & 0xFFFFFF;
  return picture;
}

std::vector<uint8_t> wholeFrame(const RgbFrame& picture, int outW, int outH) {
  platform::SharpScaler scaler(outW, outH);
  std::vector<uint32_t> scaled;
  std::vector<uint8_t> yuv;
  scaler.scale(picture, scaled);
  platform::rgbToYuv420(scaled, outW, outH, yuv);
  return yuv;
}

// Bands that do not divide the rows evenly, a band count above the rows' pairs, and an output
// whose chunks of rows end off a native row; then the next picture through the same bands,
// which must not reuse the rows scaled across from the one before.
TEST(YuvBands, MatchWholeFramesForEverySizeAndBandCount) {
  struct Out {
    int w, h;
  };
  for (Out out : {Out{app::kRecordWidth, app::kRecordHeight}, Out{962, 722}, Out{64, 6}}) {
    for (unsigned bands : {1u, 3u, 4u, 7u}) {
      platform::YuvBands maker(out.w, out.h, bands);
      uint32_t seed = 1;
      for (auto [w, h] : {std::pair{320, 200}, {320, 400}, {720, 400}, {320, 200}}) {
        RgbFrame picture = randomPicture(w, h, seed++);
        std::vector<uint8_t> made;
        maker.make(picture, made);
        EXPECT_EQ(made, wholeFrame(picture, out.w, out.h)) << w << "x" << h << " to " << out.w << "x" << out.h << " in " << bands;
      }
      std::vector<uint8_t> black;
      maker.make(RgbFrame{}, black);
      EXPECT_EQ(black, wholeFrame(RgbFrame{}, out.w, out.h)) << "nothing to show yet: black";
    }
  }
}

// Each picture is copied when it is queued: the caller may draw the next one into the same
// frame at once.
TEST(FrameMaker, DeliversEveryFrameInOrderFromCopiesOfThePictures) {
  constexpr int kW = 96, kH = 72;
  std::vector<std::vector<uint8_t>> delivered;
  platform::FrameMaker maker(kW, kH, 3, [&](std::vector<uint8_t>& frame) {
    delivered.push_back(frame);
    return true;
  });
  RgbFrame picture;
  std::vector<std::vector<uint8_t>> expected;
  for (uint32_t k = 0; k < 9; ++k) {
    picture = randomPicture(k % 2 ? 320 : 720, k % 3 ? 200 : 400, k);
    expected.push_back(wholeFrame(picture, kW, kH));
    ASSERT_TRUE(maker.submit(picture));
  }
  EXPECT_TRUE(maker.finish());
  EXPECT_EQ(delivered, expected);
}

TEST(FrameMaker, StopsMakingOnceADeliveryFails) {
  int deliveries = 0;
  platform::FrameMaker maker(64, 48, 2, [&](std::vector<uint8_t>&) { return ++deliveries < 3; });
  const RgbFrame picture = randomPicture(320, 200, 1);
  int accepted = 0;
  for (int k = 0; k < 50 && maker.submit(picture); ++k) ++accepted;
  EXPECT_FALSE(maker.finish());
  EXPECT_FALSE(maker.ok());
  EXPECT_EQ(deliveries, 3) << "nothing is made after the failed delivery";
  EXPECT_LT(accepted, 50) << "submit says so";
}

}  // namespace

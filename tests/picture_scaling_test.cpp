// Where a picture goes in a window and how it is scaled there: the 4:3 place and its whole
// prescale, the sharp scaling of screenshots and recordings, and the fast scaler of the window
// that must agree with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "app/recorder.h"
#include "platform/host/picture/picture_geometry.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/host/picture/sharp_scaler.h"

namespace {

using platform::PictureLayout;
using platform::Rect;
using platform::RgbFrame;

TEST(PictureLayout, FitsAt4To3CentredWithWholePrescaleAtLeastAsLargeAsThePlace) {
  struct Case {
    int nativeW, nativeH, outW, outH;
    Rect picture;
    int kx, ky;
  };
  const Case cases[] = {
      {320, 200, 960, 720, {0, 0, 960, 720}, 3, 4},        // exact 4:3 window
      {320, 200, 1920, 1080, {240, 0, 1440, 1080}, 5, 6},  // wide screen: bars left and right
      {320, 200, 800, 1000, {0, 200, 800, 600}, 3, 3},     // tall window: bars above and below
      {320, 400, 1280, 960, {0, 0, 1280, 960}, 4, 3},      // unchained 320x400
      {720, 400, 1280, 960, {0, 0, 1280, 960}, 2, 3},      // text mode
      {320, 200, 320, 240, {0, 0, 320, 240}, 1, 2},        // the smallest window
      {720, 400, 321, 241, {0, 0, 321, 241}, 1, 1},        // never below 1
  };
  for (const Case& c : cases) {
    PictureLayout l = platform::fitPicture(c.nativeW, c.nativeH, c.outW, c.outH);
    SCOPED_TRACE(testing::Message() << c.nativeW << "x" << c.nativeH << " in " << c.outW << "x" << c.outH);
    EXPECT_EQ(l.picture, c.picture);
    EXPECT_EQ(l.prescaleX, c.kx);
    EXPECT_EQ(l.prescaleY, c.ky);
    EXPECT_GE(c.nativeW * l.prescaleX, l.picture.w);
    EXPECT_GE(c.nativeH * l.prescaleY, l.picture.h);
  }
  // A texture limit caps the prescale; degenerate sizes give an empty place.
  EXPECT_EQ(platform::fitPicture(320, 200, 3840, 2880, 2048).prescaleX, 6);
  EXPECT_EQ(platform::fitPicture(320, 200, 0, 480).picture, Rect{});
}

TEST(PictureLayout, ScreenshotsAre4To3NearSixteenHundredWide) {
  EXPECT_EQ(platform::screenshotSize(320, 200), (Rect{0, 0, 1600, 1200}));
  EXPECT_EQ(platform::screenshotSize(320, 400), (Rect{0, 0, 1600, 1200}));
  EXPECT_EQ(platform::screenshotSize(720, 400), (Rect{0, 0, 1440, 1080}));
}

platform::RgbFrame stripes(int w, int h) {
  platform::RgbFrame f;
  f.width = w;
  f.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.pixels.push_back(((x + y) & 1) ? 0xFFFFFF : 0x000000);
  return f;
}

TEST(SharpScaling, WholeFactorsReplicatePixelsExactly) {
  platform::RgbFrame src = stripes(320, 200);
  platform::RgbFrame out = platform::scaleSharp(src, 1600, 1200);
  ASSERT_EQ(out.pixels.size(), 1600u * 1200u);
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 1600; x += 3)
      ASSERT_EQ(out.pixels[std::size_t(y) * 1600 + std::size_t(x)], src.pixels[std::size_t(y / 6) * 320 + std::size_t(x / 5)]);
}

TEST(SharpScaling, FractionalFactorsBlendAtMostOneRowPerPixelEdge) {
  // Text mode to 1440x1080: 400 rows become 2.7 rows each. Rows alternate black and white, so
  // every output row is pure unless it straddles an edge, and no two blended rows touch.
  platform::RgbFrame src;
  src.width = 720;
  src.height = 400;
  for (int y = 0; y < 400; ++y) src.pixels.insert(src.pixels.end(), 720, (y & 1) ? 0xFFFFFFu : 0u);
  platform::RgbFrame out = platform::scaleSharp(src, 1440, 1080);
  ASSERT_EQ(out.height, 1080);
  int pure = 0;
  bool previousBlended = false;
  for (int y = 0; y < 1080; ++y) {
    uint32_t c = out.pixels[std::size_t(y) * 1440];
    bool blended = c != 0 && c != 0xFFFFFF;
    EXPECT_FALSE(blended && previousBlended) << "row " << y;
    previousBlended = blended;
    pure += !blended;
  }
  EXPECT_GT(pure, 1080 * 6 / 10);
  EXPECT_TRUE(platform::scaleSharp(platform::RgbFrame{}, 10, 10).pixels.empty());
}

TEST(SharpScaler, AgreesWithTheScreenshotScalingForEveryModeAndSize) {
  // The recording's size, a window of three times 320 x 240, and an odd size off any factor;
  // into rows longer than the picture (a window's surface), whose ends stay as they were.
  constexpr uint32_t kUntouched = 0xA5A5A5A5;
  constexpr int kPadding = 7;
  std::mt19937 random(7);
  for (auto [w, h] : {std::pair{320, 200}, {320, 400}, {720, 400}}) {
    RgbFrame picture{w, h, std::vector<uint32_t>(std::size_t(w) * h)};
    for (uint32_t& p : picture.pixels) p = random() & 0xFFFFFF;
    for (auto [outW, outH] : {std::pair{app::kRecordWidth, app::kRecordHeight}, {960, 720}, {1001, 751}}) {
      platform::SharpScaler scaler(outW, outH);
      std::size_t pitch = std::size_t(outW + kPadding);
      std::vector<uint32_t> fast(pitch * std::size_t(outH), kUntouched);
      ASSERT_TRUE(scaler.scaleInto(picture, fast.data(), pitch));
      RgbFrame exact = platform::scaleSharp(picture, outW, outH);
      int worst = 0;
      bool paddingKept = true;
      for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
          uint32_t a = fast[std::size_t(y) * pitch + std::size_t(x)], b = exact.pixels[std::size_t(y) * std::size_t(outW) + std::size_t(x)];
          for (int shift = 0; shift <= 16; shift += 8) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
          if (a >> 24) worst = 255;  // the unused byte stays zero
        }
        for (int x = outW; x < int(pitch); ++x) paddingKept = paddingKept && fast[std::size_t(y) * pitch + std::size_t(x)] == kUntouched;
      }
      EXPECT_LE(worst, 2) << w << "x" << h << " to " << outW << "x" << outH;
      EXPECT_TRUE(paddingKept) << w << "x" << h << " to " << outW << "x" << outH;
    }
  }
  platform::SharpScaler scaler(960, 720);
  std::vector<uint32_t> out;
  scaler.scale(RgbFrame{}, out);
  EXPECT_EQ(out, std::vector<uint32_t>(960 * 720, 0)) << "nothing to show yet: black";
}

TEST(SharpScaler, RedrawingTheRowsThatShowAChangedBandGivesTheWholePicture) {
  // A picture drawn whole, then another that differs from it only in native rows first to last:
  // the output rows rowsShowing names, drawn over the first picture, make the second whole.
  struct Case {
    int w, h, outW, outH, first, last;
  };
  const Case cases[] = {
      {320, 200, 960, 720, 0, 0},      {320, 200, 960, 720, 57, 140}, {320, 200, 960, 720, 199, 199},
      {320, 200, 1001, 751, 30, 31},   {320, 400, 1280, 960, 1, 398}, {720, 400, 960, 720, 200, 200},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " to " << c.outW << "x" << c.outH << ", rows " << c.first
                                    << " to " << c.last);
    RgbFrame before{c.w, c.h, std::vector<uint32_t>(std::size_t(c.w) * c.h)};
    for (uint32_t& p : before.pixels) p = random() & 0xFFFFFF;
    RgbFrame after = before;
    for (int y = c.first; y <= c.last; ++y) {
      for (int x = 0; x < c.w; ++x) after.pixels[std::size_t(y) * c.w + x] = random() & 0xFFFFFF;
    }
    platform::SharpScaler scaler(c.outW, c.outH);
    const std::size_t pitch = std::size_t(c.outW);
    std::vector<uint32_t> drawn(pitch * c.outH), whole(pitch * c.outH);
    ASSERT_TRUE(scaler.scaleInto(before, drawn.data(), pitch));
    ASSERT_TRUE(scaler.scaleInto(after, whole.data(), pitch));
    int firstRow = -1, endRow = -1;
    scaler.rowsShowing(c.w, c.h, c.first, c.last, firstRow, endRow);
    ASSERT_LT(firstRow, endRow);
    ASSERT_TRUE(scaler.scaleInto(after, firstRow, endRow, drawn.data() + std::size_t(firstRow) * pitch, pitch));
    EXPECT_EQ(drawn, whole);
    // Only rows near the band: a band of one row is a few output rows.
    EXPECT_LE(endRow - firstRow, (c.last - c.first + 3) * c.outH / c.h);
  }
}

}  // namespace

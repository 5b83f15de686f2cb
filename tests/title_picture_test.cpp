// The title artwork: its palette, its share of background, its place on the screen, and a
// generator that gives the same bytes every time it runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/title_picture.h"

namespace {

constexpr int kPixels = kTitleWidth * kTitleHeight;

// The pixels are palette indices stored row by row behind the palette.
uint8_t pixel(int x, int y) { return TitlePicture[std::size_t(kTitlePixelsOffset + y * kTitleWidth + x)]; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TitlePicture, PaletteIsSixBitWithBlackFirstAndManyColoursInUse) {
  EXPECT_EQ(TitlePicture[0], 0);
  EXPECT_EQ(TitlePicture[1], 0);
  EXPECT_EQ(TitlePicture[2], 0);
  // 256 colours of three components each; 63 is the largest value a six-bit DAC component holds.
  for (int i = 0; i < 768; ++i) EXPECT_LE(TitlePicture[std::size_t(i)], 63) << "component " << i;
  // Anti-aliased chrome needs long ramps; a handful of colours would mean the renderer broke.
  std::set<uint8_t> used(TitlePicture.begin() + kTitlePixelsOffset, TitlePicture.end());
  EXPECT_GE(used.size(), 128u);
}

TEST(TitlePicture, AboutHalfThePixelsAreBackground) {
  int zeros = 0;
  for (int y = 0; y < kTitleHeight; ++y) {
    for (int x = 0; x < kTitleWidth; ++x) zeros += pixel(x, y) == 0;
  }
  // Both sides are scaled by 100, so the share is compared in whole numbers without a rounding
  // division.
  EXPECT_GE(zeros * 100, 35 * kPixels);
  EXPECT_LE(zeros * 100, 65 * kPixels);
}

TEST(TitlePicture, DrawnAtRow50Column75AndNothingElseTouched) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  setMode13h();
  constexpr uint8_t kUntouched = 0xEE;  // what the drawing must leave around the picture
  // Fills the whole 64 KB window, not just the 64000 visible bytes, so a write past the bottom of
  // the screen shows as well.
  pc::vgaFill(0, kUntouched, 65536);
  drawTitlePicture();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      bool inside = x >= 75 && x < 75 + kTitleWidth && y >= 50 && y < 50 + kTitleHeight;
      uint8_t want = inside ? pixel(x - 75, y - 50) : kUntouched;
      // An assertion that stops at the first wrong pixel, where an expectation could report
      // thousands.
      ASSERT_EQ(pc::vgaRead(uint32_t(320 * y + x)), want) << "x " << x << " y " << y;
    }
  }
  for (uint32_t offscreen = 64000; offscreen < 65536; ++offscreen) ASSERT_EQ(pc::vgaRead(offscreen), kUntouched);
}

TEST(TitlePicture, GeneratorGivesTheSameBytesOnEveryRun) {
  const std::string built = std::string(TIDEPOOL_BUILD_DIR) + "/tools/title/title_picture.cpp";
  // Written to the temporary directory, so the picture the build made stays as it is for the
  // comparison.
  const std::string again = testing::TempDir() + "title_picture_again.cpp";
  const std::string command = std::string(TIDEPOOL_BUILD_DIR) + "/tools/title/title_gen " + again;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string first = readFile(built);
  // readFile gives an empty string for a file it cannot open, so without this two missing files
  // would compare equal.
  ASSERT_FALSE(first.empty());
  // Comparing inside EXPECT_TRUE keeps the two whole files out of the failure message.
  EXPECT_TRUE(first == readFile(again)) << "the regenerated picture differs from the built one";
  std::remove(again.c_str());
}

}  // namespace

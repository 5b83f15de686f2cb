// The generated artwork: OBJECTS.DAT's size, block layout and ranges, and the built-in masks,
// palettes and disc tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "scenes/discs/disc_tables.h"
#include "scenes/morph/logo_masks.h"
#include "scenes/morph/morph_palette.h"
#include "scenes/sinedots/dot_palettes.h"

namespace {

// A cloud is 3600 points of three 16-bit words, 6 bytes each, which makes 21600.
constexpr std::size_t kCloudBytes = 21600, kPaletteBytes = 768, kPictureBytes = 64000;
constexpr std::size_t kCloudOffsets[3] = {0, 21600, 43200};
// The three clouds end at 64800. From there each palette is followed at once by its picture: 64800
// + 768 = 65568, then 65568 + 64000 = 129568 for the second palette.
constexpr std::size_t kPaletteOffsets[2] = {64800, 129568};
constexpr std::size_t kPictureOffsets[2] = {65568, 130336};

// A file that can't be opened gives an empty vector, so callers assert the size before they index
// into it.
std::vector<uint8_t> readObjects() {
  std::ifstream in(TIDEPOOL_BUILD_DIR "/OBJECTS.DAT", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Joins two bytes, low byte first, and takes the result as signed: FF FF gives -1. The byte at + 1
// must exist.
int16_t word(const std::vector<uint8_t>& data, std::size_t at) { return int16_t(uint16_t(data[at] | data[at + 1] << 8)); }

struct Rgb {
  int entry, r, g, b;
};

// Entry e starts at byte 3e, in the order red, green, blue. The checks don't stop at a mismatch,
// so one run reports all wrong levels with their entry and channel.
void expectEntries(const Palette& palette, const std::vector<Rgb>& rows, const char* name) {
  for (const Rgb& row : rows) {
    std::size_t at = std::size_t(row.entry * 3);
    EXPECT_EQ(palette[at], row.r) << name << " entry " << row.entry << " red";
    EXPECT_EQ(palette[at + 1], row.g) << name << " entry " << row.entry << " green";
    EXPECT_EQ(palette[at + 2], row.b) << name << " entry " << row.entry << " blue";
  }
}

TEST(ObjectsFile, HasTheSizeAndBlockLayoutOfTheDataFile) {
  std::vector<uint8_t> data = readObjects();
  ASSERT_EQ(data.size(), 194336u);
  EXPECT_EQ(kPictureOffsets[1] + kPictureBytes, data.size());
  for (int i = 0; i < 2; ++i) {
    // A palette block holds only DAC levels; the picture after it is real artwork using most of
    // its palette, which a misplaced block would not give.
    auto palette = data.begin() + long(kPaletteOffsets[i]);
    EXPECT_TRUE(std::all_of(palette, palette + long(kPaletteBytes), [](uint8_t v) { return v <= 63; })) << "palette " << i + 1;
    EXPECT_EQ(kPaletteOffsets[i] + kPaletteBytes, kPictureOffsets[i]);
    auto picture = data.begin() + long(kPictureOffsets[i]);
    // The set keeps one copy of each pixel value, so its size is the number of colours the picture
    // uses, out of 256 possible.
    std::set<uint8_t> used(picture, picture + long(kPictureBytes));
    EXPECT_GE(used.size(), 200u) << "picture " << i + 1;
  }
}

TEST(ObjectsFile, CloudsStayInRangeAndNeighboursOnTheGridStayClose) {
  std::vector<uint8_t> data = readObjects();
  ASSERT_EQ(data.size(), 194336u);
  for (int cloud = 0; cloud < 3; ++cloud) {
    std::vector<double> steps;
    for (int n = 0; n < 3600; ++n) {
      std::size_t at = kCloudOffsets[cloud] + std::size_t(n) * 6;
      int x = word(data, at), y = word(data, at + 2), z = word(data, at + 4);
      ASSERT_LE(std::abs(x), 2100) << "cloud " << cloud + 1 << " point " << n;
      ASSERT_LE(std::abs(y), 2100) << "cloud " << cloud + 1 << " point " << n;
      ASSERT_LE(std::abs(z), 2000) << "cloud " << cloud + 1 << " point " << n;
      // The grid has 75 rows of 48 points. The last point of a row has no neighbour to its right,
      // so it is skipped; 3599 % 48 is 47 too, which keeps the look-ahead inside the cloud at its
      // very end.
      if (n % 48 != 47) {
        int dx = word(data, at + 6) - x, dy = word(data, at + 8) - y, dz = word(data, at + 10) - z;
        steps.push_back(std::sqrt(double(dx * dx + dy * dy + dz * dz)));
      }
    }
    // Points next to each other in a row are next to each other on the shape, so a morph
    // moves them together.
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    // Each cloud gives 75 * 47 = 3525 steps, and index 1762 is their median. A few long steps, as
    // at a seam of the shape, therefore don't fail the test, but a shuffled point order would.
    EXPECT_LT(steps[steps.size() / 2], 250) << "cloud " << cloud + 1;
  }
  EXPECT_EQ(kCloudOffsets[2] + kCloudBytes, kPaletteOffsets[0]);
}

TEST(LogoMasks, AreGridsOfZeroAndOneWithAWordInEach) {
  for (const auto* mask : {&ArchedMask, &FlatMask}) {
    // 75 * 48 is 3600, one cell for each point of a cloud.
    ASSERT_EQ(mask->size(), 75u * 48u);
    EXPECT_TRUE(std::all_of(mask->begin(), mask->end(), [](uint8_t v) { return v <= 1; }));
    long on = std::count(mask->begin(), mask->end(), 1);
    // Between 720 and 1800 cells must be on, so a nearly blank mask fails, and so does a mostly
    // filled one.
    EXPECT_GT(on, 3600 / 5);
    EXPECT_LT(on, 3600 / 2);
  }
  EXPECT_NE(ArchedMask, FlatMask);
}

TEST(MorphPalette, PassesItsTellingEntriesWithBlueRisingSteadilyTo63At254) {
  expectEntries(MorphPalette, {{0, 0, 0, 0}, {64, 2, 2, 11}, {128, 4, 4, 21}, {160, 13, 15, 32}, {192, 19, 26, 42},
                               {224, 24, 36, 53}, {255, 23, 46, 63}}, "MorphPalette");
  EXPECT_TRUE(std::all_of(MorphPalette.begin(), MorphPalette.end(), [](uint8_t v) { return v <= 63; }));
  auto blue = [](int e) { return int(MorphPalette[std::size_t(e * 3 + 2)]); };
  // Dots take colour 128 + z/32: a blue level held over many entries gives a whole slab of
  // depth one colour. Blue never falls and never holds a level for more than 8 entries
  // (64 levels over 254 entries leave 4 on average).
  int held = 1;
  for (int e = 1; e < 256; ++e) {
    EXPECT_GE(blue(e), blue(e - 1)) << e;
    // Counts the entries in the run of equal blue that ends at e: levels 5, 5, 5, 6 give 1, 2, 3,
    // 1.
    held = blue(e) == blue(e - 1) ? held + 1 : 1;
    EXPECT_LE(held, 8) << "blue " << blue(e) << " up to entry " << e;
  }
  EXPECT_EQ(blue(253), 62);
  EXPECT_EQ(blue(254), 63);
  // Red and green about a fifth of blue up to the knee.
  for (int e = 0; e <= 129; ++e) {
    // Levels are whole numbers, hence the tolerance of 1: at entry 128 blue is 21, a fifth is 4.2,
    // and red and green are 4.
    EXPECT_NEAR(MorphPalette[std::size_t(e * 3)], blue(e) / 5.0, 1.0) << e;
    EXPECT_NEAR(MorphPalette[std::size_t(e * 3 + 1)], blue(e) / 5.0, 1.0) << e;
  }
}

TEST(DotPalettes, PassEveryListedRowSmoothly) {
  const int entries[] = {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 255};
  // rows[p][i] is the colour of entry entries[i] in palette p. The entries lie 16 apart, except
  // the last, which is 255 instead of 256.
  const int rows[4][17][3] = {
      {{0, 0, 0}, {17, 6, 19}, {32, 12, 37}, {32, 15, 40}, {33, 18, 43}, {33, 21, 47}, {33, 24, 50}, {33, 27, 53}, {33, 30, 56},
       {34, 33, 60}, {34, 35, 63}, {33, 31, 57}, {33, 26, 52}, {33, 21, 47}, {31, 16, 41}, {16, 8, 20}, {1, 0, 1}},
      {{0, 0, 0}, {18, 15, 23}, {24, 21, 31}, {21, 18, 25}, {13, 10, 16}, {18, 16, 22}, {24, 21, 28}, {26, 23, 29}, {28, 26, 31},
       {30, 29, 32}, {32, 31, 33}, {30, 28, 32}, {28, 26, 31}, {26, 23, 29}, {21, 19, 24}, {10, 9, 12}, {0, 0, 0}},
      {{0, 0, 0}, {10, 5, 14}, {21, 10, 28}, {30, 15, 41}, {34, 12, 48}, {37, 8, 56}, {39, 7, 60}, {39, 15, 61}, {39, 23, 61},
       {39, 31, 62}, {39, 39, 62}, {37, 32, 57}, {35, 26, 52}, {33, 20, 46}, {30, 14, 41}, {15, 7, 20}, {1, 0, 1}},
      {{0, 0, 0}, {14, 8, 4}, {27, 16, 7}, {41, 24, 11}, {53, 32, 15}, {53, 37, 11}, {53, 42, 8}, {53, 48, 4}, {53, 52, 1},
       {55, 44, 1}, {58, 37, 0}, {61, 29, 0}, {63, 20, 0}, {59, 0, 0}, {39, 0, 0}, {19, 0, 0}, {0, 0, 0}},
  };
  // These entries fall between the sampled ones, so the table above can't pin them. The first
  // palette has green 36 at entry 159, while its listed entry 160 has 35.
  const std::vector<Rgb> brightest[4] = {{{159, 34, 36, 63}}, {{157, 32, 31, 33}}, {{158, 39, 39, 62}}, {{124, 53, 52, 2}}};
  for (int p = 0; p < 4; ++p) {
    std::vector<Rgb> listed;
    for (int i = 0; i < 17; ++i) listed.push_back({entries[i], rows[p][i][0], rows[p][i][1], rows[p][i][2]});
    const Palette& palette = DotPalettes[std::size_t(p)];
    expectEntries(palette, listed, "DotPalettes");
    expectEntries(palette, brightest[p], "DotPalettes brightest");
    for (std::size_t i = 0; i < 768; ++i) {
      EXPECT_LE(palette[i], 63);
      // A smooth course: no jumps between neighbouring entries.
      if (i >= 3) {
        // Three bytes back is the same channel of the entry before. The steepest listed change,
        // blue from 0 to 23 over 16 entries in the second palette, averages under 1.5 per entry,
        // so 4 leaves room for uneven steps.
        EXPECT_LE(std::abs(palette[i] - palette[i - 3]), 4) << "palette " << p + 1 << " byte " << i;
      }
    }
  }
}

TEST(DiscTables, ProfileAndPathsHaveTheirValues) {
  const std::array<uint8_t, 32> profile = {26, 22, 19, 17, 15, 14, 12, 11, 10, 9, 8, 7, 6, 6, 5, 4,
                                           4,  3,  3,  2,  2,  2,  1,  1,  1,  1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DiscProfile, profile);
  // The index is an angle in degrees. The sine is 0 at both 0 and 180, where the formula below
  // gives 63.5 for x and 33.5 for y; the tables hold the upper neighbour at 0 and the lower one at
  // 180.
  EXPECT_EQ(DiscPathX[0], 64);
  EXPECT_EQ(DiscPathX[90], 127);
  EXPECT_EQ(DiscPathX[180], 63);
  EXPECT_EQ(DiscPathX[270], 0);
  EXPECT_EQ(DiscPathY[0], 34);
  EXPECT_EQ(DiscPathY[90], 67);
  EXPECT_EQ(DiscPathY[180], 33);
  EXPECT_EQ(DiscPathY[270], 0);
  const double pi = std::acos(-1.0);
  for (int i = 0; i < 360; ++i) {
    // lround takes a half away from zero, so at 180 it would give 64 and 34 where the tables hold
    // 63 and 33.
    if (i == 0 || i == 180) continue;  // the two exact halves, above
    double s = std::sin(i * pi / 180);
    // At 30 degrees the sine is 0.5: x is 95.25, rounded to 95, and y is 50.25, rounded to 50.
    EXPECT_EQ(DiscPathX[std::size_t(i)], std::lround(63.5 + 63.5 * s)) << i;
    EXPECT_EQ(DiscPathY[std::size_t(i)], std::lround(33.5 + 33.5 * s)) << i;
  }
}

}  // namespace

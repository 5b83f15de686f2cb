// Writes the artwork and tables built into the program as C++ sources in OUTDIR: the logo
// masks and the depth palette of the morph scene, the sine-dot palettes and the disc tables.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/artwork/logo_masks.h"
#include "tools/artwork/palette_course.h"
#include "tools/artwork/source_writer.h"

namespace {

using artwork::PaletteKey;
constexpr const char* kGenerator = "tools/artwork/builtin_gen.cpp";

std::vector<int> toInts(const auto& bytes) { return std::vector<int>(bytes.begin(), bytes.end()); }

// Black to light blue. Blue carries the depth: it climbs through its telling entries without a
// pause and reaches 63 at 254. Red and green stay at a fifth of blue up to 129, then green
// climbs to 46 and red to 24 near 225, red settling back to 23.
const std::vector<artwork::LevelKey> kMorphBlue = {{0, 0}, {64, 11}, {128, 21}, {160, 32}, {192, 42}, {224, 53}, {254, 63}};
constexpr int kMorphKnee = 129;
const std::vector<artwork::LevelKey> kMorphRed = {{160, 13}, {192, 19}, {224, 24}, {255, 23}};
const std::vector<artwork::LevelKey> kMorphGreen = {{160, 15}, {192, 26}, {224, 36}, {255, 46}};

// Blue takes each level where its course reaches it (rounded down), so its 63 comes at 254 and
// not a few entries early; red and green round to the nearest level. The keys are whole
// levels and stay exact.
std::vector<int> morphPalette() {
  std::array<double, 256> blue = artwork::courseThrough(kMorphBlue);
  auto afterKnee = [&](std::vector<artwork::LevelKey> keys) {
    keys.insert(keys.begin(), {kMorphKnee, blue[kMorphKnee] / 5});
    return artwork::courseThrough(keys);
  };
  std::array<double, 256> red = afterKnee(kMorphRed), green = afterKnee(kMorphGreen);
  std::vector<int> palette(768);
  for (std::size_t e = 0; e < 256; ++e) {
    double fifth = blue[e] / 5;
    double levels[3] = {e <= kMorphKnee ? fifth : red[e], e <= kMorphKnee ? fifth : green[e], blue[e]};
    for (std::size_t c = 0; c < 2; ++c) palette[e * 3 + c] = int(std::lround(levels[c]));
    palette[e * 3 + 2] = int(std::floor(levels[2] + 1e-9));
  }
  return palette;
}

// The four sine-dot ramps, each through its listed rows and its brightest entry.
const std::vector<PaletteKey> kDotKeys[4] = {
    {{0, 0, 0, 0},      {16, 17, 6, 19},    {32, 32, 12, 37},  {48, 32, 15, 40},  {64, 33, 18, 43},
     {80, 33, 21, 47},  {96, 33, 24, 50},   {112, 33, 27, 53}, {128, 33, 30, 56}, {144, 34, 33, 60},
     {159, 34, 36, 63}, {160, 34, 35, 63},  {176, 33, 31, 57}, {192, 33, 26, 52}, {208, 33, 21, 47},
     {224, 31, 16, 41}, {240, 16, 8, 20},   {255, 1, 0, 1}},
    {{0, 0, 0, 0},      {16, 18, 15, 23},   {32, 24, 21, 31},  {48, 21, 18, 25},  {64, 13, 10, 16},
     {80, 18, 16, 22},  {96, 24, 21, 28},   {112, 26, 23, 29}, {128, 28, 26, 31}, {144, 30, 29, 32},
     {157, 32, 31, 33}, {160, 32, 31, 33},  {176, 30, 28, 32}, {192, 28, 26, 31}, {208, 26, 23, 29},
     {224, 21, 19, 24}, {240, 10, 9, 12},   {255, 0, 0, 0}},
    {{0, 0, 0, 0},      {16, 10, 5, 14},    {32, 21, 10, 28},  {48, 30, 15, 41},  {64, 34, 12, 48},
     {80, 37, 8, 56},   {96, 39, 7, 60},    {112, 39, 15, 61}, {128, 39, 23, 61}, {144, 39, 31, 62},
     {158, 39, 39, 62}, {160, 39, 39, 62},  {176, 37, 32, 57}, {192, 35, 26, 52}, {208, 33, 20, 46},
     {224, 30, 14, 41}, {240, 15, 7, 20},   {255, 1, 0, 1}},
    {{0, 0, 0, 0},      {16, 14, 8, 4},     {32, 27, 16, 7},   {48, 41, 24, 11},  {64, 53, 32, 15},
     {80, 53, 37, 11},  {96, 53, 42, 8},    {112, 53, 48, 4},  {124, 53, 52, 2},  {128, 53, 52, 1},
     {144, 55, 44, 1},  {160, 58, 37, 0},   {176, 61, 29, 0},  {192, 63, 20, 0},  {208, 59, 0, 0},
     {224, 39, 0, 0},   {240, 19, 0, 0},    {255, 0, 0, 0}},
};

// The top row of each left column of a 64-cell disc.
const std::vector<int> kDiscProfile = {26, 22, 19, 17, 15, 14, 12, 11, 10, 9, 8, 7, 6, 6, 5, 4,
                                       4,  3,  3,  2,  2,  2,  1,  1,  1,  1, 0, 0, 0, 0, 0, 0};

// mid + mid sin(i degrees) to the nearest integer. sin is exactly 0 at 0 and 180 degrees, where
// the value is a half: it is taken the way the sine is heading (up at 0, down at 180).
std::vector<int> sinePath(double mid) {
  const double pi = std::acos(-1.0);
  std::vector<int> path(360);
  for (int i = 0; i < 360; ++i) {
    if (i == 0 || i == 180) {
      path[std::size_t(i)] = int(i == 0 ? std::ceil(mid) : std::floor(mid));
      continue;
    }
    path[std::size_t(i)] = int(std::floor(mid + mid * std::sin(i * pi / 180.0) + 0.5));
  }
  return path;
}

bool writeMorphTables(const std::string& dir) {
  artwork::SourceWriter masks(dir + "/logo_masks.cpp", kGenerator, "scenes/morph/logo_masks.h");
  masks.table("uint8_t", "ArchedMask", toInts(artwork::drawLogoWord("TIDE")));
  masks.table("uint8_t", "FlatMask", toInts(artwork::drawLogoWord("POOL")));
  artwork::SourceWriter palette(dir + "/morph_palette.cpp", kGenerator, "scenes/morph/morph_palette.h");
  palette.table("uint8_t", "MorphPalette", morphPalette());
  return masks.ok() && palette.ok();
}

bool writeDotPalettes(const std::string& dir) {
  artwork::SourceWriter out(dir + "/dot_palettes.cpp", kGenerator, "scenes/sinedots/dot_palettes.h");
  std::vector<std::vector<int>> palettes;
  for (const auto& keys : kDotKeys) palettes.push_back(toInts(artwork::paletteThrough(keys)));
  out.nestedTable("Palette", "DotPalettes", palettes);
  return out.ok();
}

bool writeDiscTables(const std::string& dir) {
  artwork::SourceWriter out(dir + "/disc_tables.cpp", kGenerator, "scenes/discs/disc_tables.h");
  out.table("uint8_t", "DiscProfile", kDiscProfile);
  out.table("int16_t", "DiscPathX", sinePath(63.5));
  out.table("int16_t", "DiscPathY", sinePath(33.5));
  return out.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtin_gen OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = writeMorphTables(dir) && writeDotPalettes(dir) && writeDiscTables(dir);
  if (!ok) std::fprintf(stderr, "builtin_gen: cannot write the sources in %s\n", argv[1]);
  return ok ? 0 : 1;
}

// Writes PNG previews of the artwork into OUTDIR: both pictures at 4:3 (and how they look on
// the way in from white and out through the inversion), each cloud of the data file and the two
// logo clouds projected from three angles with the morph scene's depth colours, both logo
// masks, and every palette as a strip.
//   artwork_preview OUTDIR [OBJECTS.DAT]
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scenes/discs/disc_tables.h"
#include "scenes/morph/logo_masks.h"
#include "scenes/morph/morph_palette.h"
#include "scenes/sinedots/dot_palettes.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kShownWidth = 960, kShownHeight = 720;  // 4:3
// 3600 points of three 16-bit values, 256 colours of three bytes, and 320 x 200 pixels of one
// byte.
constexpr std::size_t kCloudBytes = 21600, kPaletteBytes = 768, kPictureBytes = 64000;
constexpr int kPoints = 3600;

struct Image {
  int width, height;
  std::vector<uint8_t> rgb;
  Image(int w, int h) : width(w), height(h), rgb(std::size_t(w * h * 3), 0) {}
  // Spreads 6-bit components over 8 bits: 63 gives 255, 32 gives 129. x and y are not checked, so
  // callers keep them inside the image.
  void set(int x, int y, const uint8_t* c6) {
    for (int i = 0; i < 3; ++i) rgb[std::size_t((y * width + x) * 3 + i)] = uint8_t(c6[i] * 255 / 63);
  }
};

bool writePng(const std::string& path, const Image& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where setjmp then returns non-zero; it
  // has to be set before the writing calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, image.rgb.data() + std::size_t(y * image.width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A 320 x 200 indexed screen shown at 4:3.
Image showScreen(const uint8_t* pixels, const uint8_t* palette) {
  // Nearest-pixel scaling: each column is repeated 3 times and each row 3 or 4 times, as 720 / 200
  // = 3.6; output rows 0 to 3 show row 0, rows 8 to 10 show row 2.
  Image out(kShownWidth, kShownHeight);
  for (int y = 0; y < kShownHeight; ++y)
    for (int x = 0; x < kShownWidth; ++x)
      out.set(x, y, palette + 3 * pixels[(y * kHeight / kShownHeight) * kWidth + x * kWidth / kShownWidth]);
  return out;
}

// Several screens side by side, each at half size.
Image sheet(const std::vector<Image>& screens) {
  // Only every second pixel of every second row is taken, so each screen must be 960 x 720; six of
  // them make a sheet of 2880 x 360.
  Image out(int(screens.size()) * kShownWidth / 2, kShownHeight / 2);
  for (std::size_t i = 0; i < screens.size(); ++i)
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < kShownWidth / 2; ++x)
        for (int c = 0; c < 3; ++c)
          out.rgb[std::size_t((y * out.width + int(i) * kShownWidth / 2 + x) * 3 + c)] =
              screens[i].rgb[std::size_t(((2 * y) * kShownWidth + 2 * x) * 3 + c)];
  return out;
}

using Cloud = std::vector<std::array<int, 3>>;

// The cloud turned by yaw and pitch and drawn with the scene's projection and depth colour
// (nearer dots win).
std::vector<uint8_t> projectCloud(const Cloud& cloud, double yaw, double pitch, int distance) {
  std::vector<uint8_t> screen(std::size_t(kWidth * kHeight), 0);
  for (const auto& p : cloud) {
    // The yaw turns x and z first; the pitch then tilts y with the turned z, so y must be computed
    // before z is overwritten.
    double x = p[0] * std::cos(yaw) + p[2] * std::sin(yaw), z = -p[0] * std::sin(yaw) + p[2] * std::cos(yaw);
    double y = p[1] * std::cos(pitch) - z * std::sin(pitch);
    z = p[1] * std::sin(pitch) + z * std::cos(pitch);
    // Larger z is nearer. Coordinates within 2100, 2100 and 2000 lie at most about 3581 from the
    // origin, so at distance 5200 q stays above 1600 and no point reaches the eye.
    double q = distance - z;
    int sx = int(std::trunc(x * 256 / q)) + 160, sy = int(std::trunc(y * 256 / q)) + 100;
    if (sx < 0 || sx >= kWidth || sy < 0 || sy >= kHeight) continue;
    // Depth becomes a palette entry: z = 1024 gives 160. The lower limit of 1 keeps far dots apart
    // from the background's 0.
    int colour = std::clamp(int(std::floor(z / 32)) + 128, 1, 255);
    uint8_t& px = screen[std::size_t(sy * kWidth + sx)];
    // Nearer means a higher entry, so the maximum keeps the nearest dot whatever the order of the
    // points.
    px = std::max(px, uint8_t(colour));
  }
  return screen;
}

// Three views side by side, each the 320 x 200 screen at 640 x 480.
Image cloudViews(const Cloud& cloud) {
  constexpr int kDistance = 5200, kViewWidth = 640, kViewHeight = 480;
  const double views[3][2] = {{0, 0}, {1.2, 0.45}, {2.6, -1.1}};
  Image out(3 * kViewWidth, kViewHeight);
  for (int v = 0; v < 3; ++v) {
    std::vector<uint8_t> screen = projectCloud(cloud, views[v][0], views[v][1], kDistance);
    for (int y = 0; y < kViewHeight; ++y)
      for (int x = 0; x < kViewWidth; ++x)
        out.set(v * kViewWidth + x, y, MorphPalette.data() + 3 * screen[std::size_t((y * kHeight / kViewHeight) * kWidth + x / 2)]);
  }
  return out;
}

Cloud readCloud(const std::vector<uint8_t>& data, std::size_t at) {
  Cloud cloud(kPoints);
  for (int n = 0; n < kPoints; ++n)
    for (int a = 0; a < 3; ++a) {
      std::size_t i = at + std::size_t(n * 6 + a * 2);
      // The low byte comes first, and the cast to int16_t brings the sign back: FE FF reads as
      // 0xFFFE, which is -2. The caller makes sure that 21600 bytes follow at.
      cloud[std::size_t(n)][std::size_t(a)] = int16_t(uint16_t(data[i] | data[i + 1] << 8));
    }
  return cloud;
}

// The morph scene's logo clouds, built the way the scene builds them.
Cloud logoCloud(bool arched) {
  const double pi = std::acos(-1.0);
  Cloud cloud(kPoints);
  for (int r = 0; r < kLogoRows; ++r)
    for (int c = 0; c < kLogoCells; ++c) {
      int n = r * kLogoCells + c;
      int y = -1344 + 56 * c;
      if (arched) {
        // A sine bulge over the cells, highest at c = 24, where the angle is 90 degrees and s =
        // 28671. A set cell there gets z = 895 + 1024 = 1919 and a clear one -896 - 1024 = -1920,
        // so the two layers curve apart.
        int s = int(std::floor(28671 * std::sin(2 * pi * (32 * (48 - c) + 256) / 4096)));
        int z = ArchedMask[std::size_t(n)] ? int(std::floor(s / 32.0)) + 1024 : int(std::floor(-s / 32.0)) - 1024;
        cloud[std::size_t(n)] = {-2100 + 56 * r, y, z};
      } else {
        // Seen from behind, so that the word reads the right way round with its cells in front.
        cloud[std::size_t(n)] = {-(2100 - 56 * r), y, FlatMask[std::size_t(n)] ? 1024 : -1024};
      }
    }
  return cloud;
}

// A mask row is a column on screen, so x picks the row and y the cell: pixel (20, 9) shows row 2,
// cell 1, at index 97.
Image maskImage(const std::array<uint8_t, kLogoRows * kLogoCells>& mask) {
  constexpr int kCell = 8;
  Image out(kLogoRows * kCell, kLogoCells * kCell);
  const uint8_t on[3] = {63, 63, 63}, off[3] = {6, 8, 14};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.set(x, y, mask[std::size_t((x / kCell) * kLogoCells + y / kCell)] ? on : off);
  return out;
}

Image paletteStrips(const std::vector<const uint8_t*>& palettes) {
  constexpr int kEntry = 3, kStrip = 40, kGap = 8;
  Image out(256 * kEntry, int(palettes.size()) * (kStrip + kGap));
  for (std::size_t p = 0; p < palettes.size(); ++p)
    for (int y = 0; y < kStrip; ++y)
      for (int x = 0; x < out.width; ++x) out.set(x, int(p) * (kStrip + kGap) + y, palettes[p] + 3 * (x / kEntry));
  return out;
}

// The palette partway through the flash from white (after `steps` frames) and through the
// closing inversion and fade (after `steps` frames).
std::vector<uint8_t> fromWhite(const uint8_t* target, int steps) {
  std::vector<uint8_t> p(768);
  // White falls by 2 a step until it meets the target: a level of 40 shows 47 after 8 steps and 40
  // from step 12 on.
  for (int i = 0; i < 768; ++i) p[std::size_t(i)] = uint8_t(std::max<int>(target[i], 63 - 2 * steps));
  return p;
}
std::vector<uint8_t> invertedFade(const uint8_t* target, int steps) {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[std::size_t(i)] = uint8_t(std::max(0, (63 - target[i]) - steps));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: artwork_preview OUTDIR [OBJECTS.DAT]\n");
    return 2;
  }
  std::string dir = argv[1], dataPath = argc == 3 ? argv[2] : std::string(TIDEPOOL_BUILD_DIR) + "/OBJECTS.DAT";
  std::vector<uint8_t> data;
  if (std::FILE* f = std::fopen(dataPath.c_str(), "rb")) {
    uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
  }
  // A file that could not be opened leaves data empty and is caught here too. The total is 64800 +
  // 129536 = 194336 bytes, and the fixed offsets below rely on it.
  if (data.size() != 3 * kCloudBytes + 2 * (kPaletteBytes + kPictureBytes)) {
    std::fprintf(stderr, "artwork_preview: %s is not a complete OBJECTS.DAT\n", dataPath.c_str());
    return 1;
  }
  bool ok = true;
  const char* cloudNames[3] = {"cloud1_urchin", "cloud2_shell", "cloud3_starfish"};
  // &= still makes the call after an earlier failure, so one bad file does not stop the rest.
  for (int i = 0; i < 3; ++i) ok &= writePng(dir + "/" + cloudNames[i] + ".png", cloudViews(readCloud(data, kCloudBytes * std::size_t(i))));
  ok &= writePng(dir + "/cloud_arched_logo.png", cloudViews(logoCloud(true)));
  ok &= writePng(dir + "/cloud_flat_logo.png", cloudViews(logoCloud(false)));
  std::vector<const uint8_t*> palettes = {MorphPalette.data()};
  // The list keeps bare pointers, so p has to be a reference; a copy would be gone after its turn.
  // The pointers into data added below likewise need data to keep its size.
  for (const Palette& p : DotPalettes) palettes.push_back(p.data());
  for (int i = 0; i < 2; ++i) {
    const uint8_t* palette = data.data() + 3 * kCloudBytes + std::size_t(i) * (kPaletteBytes + kPictureBytes);
    const uint8_t* pixels = palette + kPaletteBytes;
    palettes.push_back(palette);
    std::string name = dir + "/picture" + std::to_string(i + 1);
    ok &= writePng(name + ".png", showScreen(pixels, palette));
    std::vector<Image> steps;
    // The temporary palette lives until the end of the statement, long enough because showScreen
    // copies the colours out.
    for (int s : {8, 16, 24}) steps.push_back(showScreen(pixels, fromWhite(palette, s).data()));
    for (int s : {0, 20, 40}) steps.push_back(showScreen(pixels, invertedFade(palette, s).data()));
    ok &= writePng(name + "_transitions.png", sheet(steps));
  }
  ok &= writePng(dir + "/mask_arched.png", maskImage(ArchedMask));
  ok &= writePng(dir + "/mask_flat.png", maskImage(FlatMask));
  ok &= writePng(dir + "/palettes.png", paletteStrips(palettes));
  if (!ok) std::fprintf(stderr, "artwork_preview: cannot write the previews in %s\n", dir.c_str());
  return ok ? 0 : 1;
}

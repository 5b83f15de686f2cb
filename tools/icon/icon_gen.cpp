// icon_gen DIR SIZE...: writes DIR/SIZExSIZE/apps/tidepool.png for each size and
// DIR/scalable/apps/tidepool.svg, the hicolor theme's layout.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/picture/program_icon.h"

namespace {

// Takes size × size pixels as 0xAARRGGBB words, top row first. A failure after the file is opened
// removes the partial file, so no broken icon stays behind.
bool writeRgbaPng(const std::string& path, int size, const std::vector<uint32_t>& argb) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  std::vector<png_byte> row(std::size_t(size) * 4);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero and takes
  // the else branch. The row buffer is built beforehand so that the jump skips no destructor.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        uint32_t p = argb[std::size_t(y) * std::size_t(size) + std::size_t(x)];
        png_byte* out = &row[std::size_t(x) * 4];
        // PNG wants red, green, blue, alpha in that byte order: 0x80FF2010 becomes FF 20 10 80.
        out[0] = png_byte(p >> 16), out[1] = png_byte(p >> 8), out[2] = png_byte(p), out[3] = png_byte(p >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // Closing writes out what stdio still buffers, so a full disk may show only here.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: icon_gen DIR SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    std::filesystem::create_directories(dir);
    // atoi gives 0 for text that is not a number, so the range test refuses it too, before
    // anything is drawn.
    if (size < 8 || size > 1024 || !writeRgbaPng(dir + "/tidepool.png", size, platform::drawIcon(size))) {
      std::fprintf(stderr, "icon_gen: cannot write the %s icon in %s\n", argv[i], dir.c_str());
      return 1;
    }
  }
  std::string scalable = std::string(argv[1]) + "/scalable/apps";
  std::filesystem::create_directories(scalable);
  std::ofstream svg(scalable + "/tidepool.svg");
  svg << platform::iconSvg();
  // A failed open or write also ends up here, since the stream keeps its error state.
  if (!svg.flush()) {
    std::fprintf(stderr, "icon_gen: cannot write the scalable icon in %s\n", scalable.c_str());
    return 1;
  }
  return 0;
}

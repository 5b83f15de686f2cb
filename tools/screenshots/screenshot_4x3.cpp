// screenshot_4x3 IN.png OUT.png: a native picture of the show (--screenshot) as the window's
// Ctrl+F5 saves it, at 4:3 and sharp, for the software centres' screenshots.
#include <png.h>

#include <cstdio>

#include "platform/host/picture/picture_geometry.h"
#include "platform/host/picture/png_writer.h"

namespace {

bool readPng(const char* path, platform::RgbFrame& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in a little-endian word
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels.resize(std::size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return false;
  for (uint32_t& p : out.pixels) p &= 0xFFFFFF;
  return out.complete();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: screenshot_4x3 IN.png OUT.png\n");
    return 2;
  }
  platform::RgbFrame native;
  if (!readPng(argv[1], native)) {
    std::fprintf(stderr, "screenshot_4x3: cannot read %s\n", argv[1]);
    return 1;
  }
  platform::Rect size = platform::screenshotSize(native.width, native.height);
  if (!platform::writePng(argv[2], platform::scaleSharp(native, size.w, size.h))) {
    std::fprintf(stderr, "screenshot_4x3: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

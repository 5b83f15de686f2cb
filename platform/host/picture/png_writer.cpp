/*
 * Writes a frame through libpng, one row at a time from a buffer of three bytes a pixel. An
 * incomplete picture is rejected before the file is opened, so a file already there stays as it
 * was. Once the file is open, a libpng error still passes through the clean-up at the end, which
 * frees the structures and closes the file.
 */
#include "platform/host/picture/png_writer.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace platform {

bool writePng(const std::string& path, const RgbFrame& picture) {
  if (!picture.complete()) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Created before setjmp, because a longjmp does not run the destructors of objects created after
  // it.
  std::vector<png_byte> row(std::size_t(picture.width) * 3);
  bool ok = png && info;
  // An error in the libpng calls below jumps back here with a non-zero value, and the writing is
  // skipped.
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
      const uint32_t* src = &picture.pixels[std::size_t(y) * std::size_t(picture.width)];
      for (int x = 0; x < picture.width; ++x) {
        row[std::size_t(x) * 3 + 0] = png_byte(src[x] >> 16);
        row[std::size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
        row[std::size_t(x) * 3 + 2] = png_byte(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fclose(file) != 0) ok = false;  // the last buffered bytes can fail here (a full disk)
  // A half-written picture is removed; a device or a link named as the file is never removed.
  std::error_code failed;
  if (!ok && std::filesystem::is_regular_file(std::filesystem::symlink_status(path, failed))) std::remove(path.c_str());
  return ok;
}

}  // namespace platform

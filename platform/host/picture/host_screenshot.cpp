/*
 * Makes a 4:3 enlarged copy of the picture, claims a free file name and writes the PNG under it.
 * Scaling comes before the claim, so an unusable picture returns early and leaves no file behind.
 * The claimed file stays empty until writePng opens it again by its path.
 */
#include "platform/host/picture/host_screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/picture/png_writer.h"
#include "platform/host/picture/picture_geometry.h"

namespace platform {

namespace {

constexpr int kMaxNumber = 9999;

// Claims the first free name atomically (O_EXCL), so two saves never write the same file.
std::string claimName(const std::string& folder) {
  for (int n = 1; n <= kMaxNumber; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "tidepool_%04d.png", n);
    std::string path = folder + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    // Only a taken name is a reason to try the next number; other errors end the search.
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string saveHostScreenshot(const RgbFrame& picture, const std::string& folder) {
  Rect size = screenshotSize(picture.width, picture.height);
  RgbFrame scaled = scaleSharp(picture, size.w, size.h);
  if (scaled.pixels.empty()) return {};
  std::string name = claimName(folder);
  if (name.empty()) return {};
  if (!writePng(name, scaled)) {
    unlink(name.c_str());
    return {};
  }
  return name;
}

}  // namespace platform

// PNG files from pictures (libpng).
#pragma once

#include <string>

#include "platform/host/picture/rgb_frame.h"

namespace platform {

// Writes the picture as an 8-bit RGB PNG. Returns false (and leaves no file) on failure.
bool writePng(const std::string& path, const RgbFrame& picture);

}  // namespace platform

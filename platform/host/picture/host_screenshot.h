// Ctrl+F5 in the window: the picture on screen, at 4:3 and sharp, saved as a PNG in a folder
// under the first free name tidepool_NNNN.png.
#pragma once

#include <string>

#include "platform/host/picture/rgb_frame.h"

namespace platform {

// Returns the path written, or an empty string if nothing could be written.
std::string saveHostScreenshot(const RgbFrame& picture, const std::string& folder);

}  // namespace platform

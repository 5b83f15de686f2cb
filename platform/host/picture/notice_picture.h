// A short note on a black 320x200 screen, in the text mode's font: what the window shows
// while it has nothing of the show to show (a fast-forward to a start point).
#pragma once

#include <string>

#include "platform/host/picture/rgb_frame.h"

namespace platform {

RgbFrame noticePicture(const std::string& text);

}  // namespace platform

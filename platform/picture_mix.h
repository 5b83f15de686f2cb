// The mix of several refreshes into one picture, each with its weight: what the eye made of a
// 70 Hz screen seen at another rate. The window mixes the refreshes that fall into one host
// frame; the recorder at 60 frames per second mixes each refresh by the time it overlaps a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga.h"

namespace platform {

// True when a display at `displayHz` cannot show every refresh once (not within 1 Hz of
// 70.086 Hz): the window then mixes the refreshes of each of its frames.
bool displayNeedsBlending(double displayHz);

class PictureMix {
 public:
  // Adds `picture` with `weight` (> 0). A picture of another size than the ones before starts
  // the mix again: a mode switch is not blended across.
  void add(const RgbFrame& picture, uint32_t weight);
  bool empty() const { return total_ == 0; }
  // The weighted average of what was added (rounded), into `out`; the mix is empty afterwards.
  void take(RgbFrame& out);

 private:
  void spread();

  RgbFrame first_;              // while every picture added equals the first
  bool single_ = true;
  std::vector<uint32_t> sums_;  // per pixel and channel: sum of weight × level
  uint64_t total_ = 0;
};

}  // namespace platform

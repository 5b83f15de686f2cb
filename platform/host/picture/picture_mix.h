// The mix of several refreshes into one picture, each with its weight: what the eye made of a
// 70 Hz screen seen at another rate. The window mixes the refreshes that fall into one host
// frame; the recorder at 60 frames per second mixes each refresh by the time it overlaps a frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/picture/rgb_frame.h"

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
  // The weighted average of what was added (rounded; between two pictures with the weight
  // taken to 1/256), into `out`; the mix is empty afterwards.
  void take(RgbFrame& out);

 private:
  void spread();

  // Up to two different pictures are kept as they are (a window at 60 Hz sees one or two
  // refreshes a frame); a third turns the mix into sums.
  RgbFrame first_, second_;
  uint64_t firstWeight_ = 0, secondWeight_ = 0;
  int kept_ = 0;                // pictures kept whole: 0, 1 or 2; 3 once summed
  std::vector<uint32_t> sums_;  // per pixel and channel: sum of weight × level
  uint64_t total_ = 0;
};

}  // namespace platform

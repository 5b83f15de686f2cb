// The sharp 4:3 scaling of platform/realtime/picture_geometry.h, made fast for a stream of
// pictures of one size (the recorder): taps computed once with 8-bit weights, each native row
// scaled across once, and output rows that fall inside one native row copied.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/realtime/picture_geometry.h"
#include "platform/vga.h"

namespace platform {

class SharpScaler {
 public:
  SharpScaler(int outWidth, int outHeight) : outW_(outWidth), outH_(outHeight) {}
  // `source` scaled to the output size into `out` (outWidth × outHeight pixels).
  void scale(const RgbFrame& source, std::vector<uint32_t>& out);

 private:
  struct Tap {
    int first, second;
    uint32_t weight;  // of the second, 0 to 256
  };
  void prepare(int nativeWidth, int nativeHeight);

  int outW_, outH_;
  int nativeW_ = 0, nativeH_ = 0;
  std::vector<Tap> xs_, ys_;
  std::vector<uint32_t> rows_;  // every native row scaled across
};

}  // namespace platform

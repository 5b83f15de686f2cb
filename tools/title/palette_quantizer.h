// Reduces a picture of 6-bit colours to 256 palette entries with entry 0 black: median cut
// over the distinct colours, refined by a few rounds of nearest-entry clustering, all in
// integers so that the result never depends on the host.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace title {

struct Colour6 {
  uint8_t r = 0, g = 0, b = 0;  // 0..63 each
  bool operator==(const Colour6&) const = default;
};

struct IndexedPicture {
  std::array<Colour6, 256> palette{};  // entry 0 black; unused entries black too
  std::vector<uint8_t> pixels;         // black pixels are 0
  int coloursUsed = 0;                 // entries besides 0
};

IndexedPicture quantize(const std::vector<Colour6>& picture);

}  // namespace title

// A plain stand-in for the title artwork until its generator exists: a frame on black.
#include "video/title_picture.h"

namespace {
constexpr std::array<uint8_t, 768 + kTitleWidth * kTitleHeight> makePicture() {
  std::array<uint8_t, 768 + kTitleWidth * kTitleHeight> p{};
  for (int i = 1; i < 256; ++i) {
    p[std::size_t(i * 3)] = uint8_t(i / 4);
    p[std::size_t(i * 3 + 1)] = uint8_t(i / 4);
    p[std::size_t(i * 3 + 2)] = 63;
  }
  for (int y = 0; y < kTitleHeight; ++y) {
    for (int x = 0; x < kTitleWidth; ++x) {
      bool edge = y < 4 || y >= kTitleHeight - 4 || x < 4 || x >= kTitleWidth - 4;
      p[std::size_t(768 + y * kTitleWidth + x)] = edge ? 255 : uint8_t((x + y) % 2 ? 0 : 128);
    }
  }
  return p;
}
}  // namespace

const std::array<uint8_t, 768 + kTitleWidth * kTitleHeight> TitlePicture = makePicture();

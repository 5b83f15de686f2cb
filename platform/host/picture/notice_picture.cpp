/*
 * Draws one line of text centred on a black frame by copying the set bits of each glyph into
 * pixels. Text beyond 40 characters is cut off, and empty text gives a plain black picture.
 */
#include "platform/host/picture/notice_picture.h"

#include <algorithm>

#include "platform/pc/vga/text_font.h"

namespace platform {

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kGlyphWidth = 8;
constexpr uint32_t kInk = 0xAAAAAA;  // the text mode's light grey
}  // namespace

RgbFrame noticePicture(const std::string& text) {
  RgbFrame frame{kWidth, kHeight, std::vector<uint32_t>(std::size_t(kWidth) * kHeight, 0)};
  int columns = std::min<int>(int(text.size()), kWidth / kGlyphWidth);
  int left = (kWidth - columns * kGlyphWidth) / 2, top = (kHeight - kGlyphHeight) / 2;
  for (int c = 0; c < columns; ++c) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const Glyph& glyph = kTextFont[static_cast<unsigned char>(text[std::size_t(c)])];
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < kGlyphWidth; ++x)
        if (glyph[std::size_t(y)] & (0x80 >> x))
          frame.pixels[std::size_t(top + y) * kWidth + std::size_t(left + c * kGlyphWidth + x)] = kInk;
  }
  return frame;
}

}  // namespace platform

// Text scan-out: character and attribute of each cell (planes 0 and 1 in word mode), glyphs
// from the text font, the cursor and blinking paced by the refresh count.
#include <cstring>

#include "platform/pc/vga/spread_bits.h"
#include "platform/pc/vga/text_font.h"
#include "platform/pc/vga/vga.h"

namespace platform {

namespace {

// Attribute controller Mode Control.
constexpr uint8_t kLineGraphics = 0x04;  // characters C0h-DFh repeat column 8 in column 9
constexpr uint8_t kBlinkEnable = 0x08;   // attribute bit 7 blinks instead of brightening
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kLineGraphicsLast = 0xDF;
// CRTC cursor and underline.
constexpr uint8_t kCursorOff = 0x20;
constexpr uint8_t kScanBits = 0x1F;
constexpr uint8_t kUnderlineMatch = 0x77;  // foreground 1 on background 0 is underlined
constexpr uint8_t kUnderlineAttribute = 0x01;
// The cursor blinks every 16 refreshes, blinking characters every 32.
constexpr int64_t kCursorHalfPeriod = 16;
constexpr int64_t kBlinkHalfPeriod = 32;
constexpr uint32_t kPlaneMask = Vga::kPlaneSize - 1;
constexpr uint64_t kEveryByte = 0x0101010101010101;

}  // namespace

void Vga::renderText(const ScanOut& scan, VgaPicture& out, int64_t refresh) const {
  std::array<uint8_t, 16> colours;
  for (int v = 0; v < 16; ++v) colours[v] = attributeColour(uint8_t(v));

  const uint8_t modeControl = attr_[kAttrModeControl];
  const bool blinkEnabled = modeControl & kBlinkEnable;
  const bool lineGraphics = modeControl & kLineGraphics;
  const bool blinkVisible = (refresh / kBlinkHalfPeriod) % 2 == 0;
  const bool cursorVisible = !(crtc_[kCrtcCursorStart] & kCursorOff) && (refresh / kCursorHalfPeriod) % 2 == 0;
  const int cursorStart = crtc_[kCrtcCursorStart] & kScanBits;
  const int cursorEnd = crtc_[kCrtcCursorEnd] & kScanBits;
  const uint32_t cursorAddress = uint32_t(crtc_[kCrtcCursorHigh] << 8 | crtc_[kCrtcCursorLow]);
  const int underlineScan = crtc_[kCrtcUnderline] & kScanBits;
  const bool nineDots = scan.dotsPerCharacter == 9;

  uint8_t* dst = out.pixels.data();
  for (int line = 0; line < out.height; ++line) {
    const int scanLine = line / scan.scanRepeat;
    const int glyphRow = scanLine % scan.rowScans;
    uint32_t address = latchedStart_ + uint32_t(scanLine / scan.rowScans) * scan.rowStep;
    const bool cursorRow = cursorVisible && glyphRow >= cursorStart && glyphRow <= cursorEnd;
    for (int c = 0; c < scan.characterClocks; ++c, ++address) {
      const uint32_t at = (address << scan.addressShift) & kPlaneMask;
      const uint8_t ch = planes[0][at];
      const uint8_t attribute = planes[1][at];
      uint32_t bits = glyphRow < kGlyphHeight ? kTextFont[ch][glyphRow] : 0;
      // Nine bits: the ninth column is background unless a line-drawing character extends.
      bits <<= 1;
      if (lineGraphics && ch >= kLineGraphicsFirst && ch <= kLineGraphicsLast) bits |= (bits >> 1) & 1;
      if ((attribute & kUnderlineMatch) == kUnderlineAttribute && glyphRow == underlineScan) bits = 0x1FF;
      if (blinkEnabled && (attribute & kBlinkBit) && !blinkVisible) bits = 0;
      if (cursorRow && (address & 0xFFFF) == cursorAddress) bits = 0x1FF;
      const uint8_t fg = colours[attribute & 0x0F];
      const uint8_t bg = colours[(attribute >> 4) & (blinkEnabled ? 0x07 : 0x0F)];
      // The first eight dots at once: the foreground's bytes where the glyph's bits are set.
      const uint64_t mask = kBitsSpread[bits >> 1 & 0xFF] * 0xFF;
      const uint64_t eight = (uint64_t(fg) * kEveryByte & mask) | (uint64_t(bg) * kEveryByte & ~mask);
      std::memcpy(dst, &eight, sizeof eight);
      dst += 8;
      if (nineDots) *dst++ = bits & 1 ? fg : bg;
    }
  }
}

}  // namespace platform

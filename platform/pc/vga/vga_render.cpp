// Scan-out: the picture the CRTC, the attribute controller and the DAC make of the planes right
// now. Nothing is cached between frames, so any register recipe shows what it would show on the
// card (within the registers modelled here).
#include "platform/pc/vga/vga.h"

namespace platform {

namespace {

// Graphics controller.
constexpr uint8_t kGraphicsMode = 0x01;     // Miscellaneous: not alphanumeric
constexpr uint8_t kShift256 = 0x40;         // Mode: 256-colour shift register
// CRTC.
constexpr uint8_t kDoubleword = 0x40;       // Underline Location
constexpr uint8_t kByteMode = 0x40;         // Mode Control
constexpr uint8_t kDoubleScan = 0x80;       // Maximum Scan Line
constexpr uint8_t kMaxScanBits = 0x1F;
constexpr uint8_t kOverflowDisplayEnd8 = 0x02;
constexpr uint8_t kOverflowDisplayEnd9 = 0x40;
// Sequencer Clocking Mode.
constexpr uint8_t kEightDotCharacters = 0x01;
// Attribute controller.
constexpr uint8_t kPaletteBits45Select = 0x80;  // Mode Control: Colour Select supplies bits 4-5
constexpr uint8_t kPaletteBits = 0x3F;
constexpr int kPlaneCount = 4;
constexpr uint32_t kPlaneMask = Vga::kPlaneSize - 1;


}  // namespace

int Vga::ScanOut::width() const {
  switch (format) {
    case PixelFormat::Text: return characterClocks * dotsPerCharacter;
    case PixelFormat::Planar16: return characterClocks * 8;
    default: return characterClocks * 4;
  }
}

int Vga::ScanOut::height() const {
  if (format == PixelFormat::Text) return lines;
  // A graphics row repeated on several scan lines is one row of the native picture.
  return (lines + linesPerRow - 1) / linesPerRow;
}

Vga::ScanOut Vga::scanOut() const {
  ScanOut s;
  s.format = !(gfx_[kGfxMiscellaneous] & kGraphicsMode) ? PixelFormat::Text
             : (gfx_[kGfxMode] & kShift256)            ? PixelFormat::Packed256
                                                       : PixelFormat::Planar16;
  s.addressShift = (crtc_[kCrtcUnderline] & kDoubleword) ? 2 : (crtc_[kCrtcModeControl] & kByteMode) ? 0 : 1;
  s.rowStep = 2u * crtc_[kCrtcOffset];
  const uint8_t overflow = crtc_[kCrtcOverflow];
  s.lines = 1 + (crtc_[kCrtcVerticalDisplayEnd] | (overflow & kOverflowDisplayEnd8 ? 0x100 : 0) |
                 (overflow & kOverflowDisplayEnd9 ? 0x200 : 0));
  s.rowScans = (crtc_[kCrtcMaxScanLine] & kMaxScanBits) + 1;
  s.scanRepeat = (crtc_[kCrtcMaxScanLine] & kDoubleScan) ? 2 : 1;
  s.linesPerRow = s.rowScans * s.scanRepeat;
  s.characterClocks = crtc_[kCrtcHorizontalDisplayEnd] + 1;
  s.dotsPerCharacter = (seq_[kSeqClockingMode] & kEightDotCharacters) ? 8 : 9;
  return s;
}

uint8_t Vga::attributeColour(uint8_t value) const {
  uint8_t entry = attr_[value & 0x0F] & kPaletteBits;
  const uint8_t select = attr_[kAttrColorSelect];
  if (attr_[kAttrModeControl] & kPaletteBits45Select) entry = uint8_t((entry & 0x0F) | (select & 0x03) << 4);
  return uint8_t(entry | (select & 0x0C) << 4);
}

void Vga::render(VgaPicture& out, int64_t refresh) const {
  const ScanOut scan = scanOut();
  out.width = scan.width();
  out.height = scan.height();
  out.pixels.resize(std::size_t(out.width) * out.height);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) out.dac[std::size_t(i) * 3 + c] = dac[std::size_t(i & pelMask_) * 3 + c] & 0x3F;
  }
  switch (scan.format) {
    case PixelFormat::Text: renderText(scan, out, refresh); break;
    case PixelFormat::Planar16: renderPlanar16(scan, out); break;
    case PixelFormat::Packed256: renderPacked256(scan, out); break;
  }
}

namespace {

// One byte of each plane per character clock, `Step` bytes apart in the planes, as four pixels.
template <uint32_t Step>
void interleavePlanes(const uint8_t* const (&from)[4], uint32_t clocks, uint8_t* dst) {
  const uint8_t *p0 = from[0], *p1 = from[1], *p2 = from[2], *p3 = from[3];
  for (uint32_t c = 0; c < clocks; ++c, dst += 4) {
    dst[0] = p0[c * Step];
    dst[1] = p1[c * Step];
    dst[2] = p2[c * Step];
    dst[3] = p3[c * Step];
  }
}

}  // namespace

// Each character clock fetches one byte from each plane: four pixels, plane 0 leftmost. The
// attribute controller passes each nibble through its palette (identity after a mode set).
void Vga::renderPacked256(const ScanOut& scan, VgaPicture& out) const {
  std::array<uint8_t, 256> colours;
  bool identity = true;
  for (int v = 0; v < 256; ++v) {
    colours[v] = uint8_t((attr_[v >> 4] & 0x0F) << 4 | (attr_[v & 0x0F] & 0x0F));
    identity &= colours[v] == v;
  }
  uint8_t* dst = out.pixels.data();
  for (int row = 0; row < out.height; ++row) {
    uint32_t address = latchedStart_ + uint32_t(row) * scan.rowStep;
    if (identity) {
      // The attribute palette as every mode set leaves it: the bytes are the DAC entries.
      const uint32_t first = (address << scan.addressShift) & kPlaneMask;
      const uint32_t step = 1u << scan.addressShift;
      if (first + uint32_t(scan.characterClocks) * step <= kPlaneSize) {
        // A row that does not wrap around the planes: its four planes interleaved, with no
        // address to mask per character clock.
        const uint8_t* from[kPlaneCount] = {&planes[0][first], &planes[1][first], &planes[2][first], &planes[3][first]};
        const uint32_t clocks = uint32_t(scan.characterClocks);
        if (step == 4) interleavePlanes<4>(from, clocks, dst);  // chain-4
        else if (step == 1) interleavePlanes<1>(from, clocks, dst);
        else interleavePlanes<2>(from, clocks, dst);
        dst += clocks * kPlaneCount;
        continue;
      }
      for (int c = 0; c < scan.characterClocks; ++c, ++address, dst += kPlaneCount) {
        const uint32_t at = (address << scan.addressShift) & kPlaneMask;
        dst[0] = planes[0][at];
        dst[1] = planes[1][at];
        dst[2] = planes[2][at];
        dst[3] = planes[3][at];
      }
      continue;
    }
    for (int c = 0; c < scan.characterClocks; ++c, ++address) {
      const uint32_t at = (address << scan.addressShift) & kPlaneMask;
      for (int p = 0; p < kPlaneCount; ++p) *dst++ = colours[planes[p][at]];
    }
  }
}

// Each character clock fetches one byte from each plane: eight pixels, bit 7 leftmost, plane n
// giving bit n of the colour, masked by Colour Plane Enable.
void Vga::renderPlanar16(const ScanOut& scan, VgaPicture& out) const {
  std::array<uint8_t, 16> colours;
  const uint8_t planeEnable = attr_[kAttrColorPlaneEnable] & 0x0F;
  for (int v = 0; v < 16; ++v) colours[v] = attributeColour(uint8_t(v & planeEnable));
  uint8_t* dst = out.pixels.data();
  for (int row = 0; row < out.height; ++row) {
    uint32_t address = latchedStart_ + uint32_t(row) * scan.rowStep;
    for (int c = 0; c < scan.characterClocks; ++c, ++address) {
      const uint32_t at = (address << scan.addressShift) & kPlaneMask;
      const uint32_t b0 = planes[0][at], b1 = planes[1][at], b2 = planes[2][at], b3 = planes[3][at];
      for (int bit = 7; bit >= 0; --bit) {
        *dst++ = colours[(b0 >> bit & 1) | (b1 >> bit & 1) << 1 | (b2 >> bit & 1) << 2 | (b3 >> bit & 1) << 3];
      }
    }
  }
}

}  // namespace platform

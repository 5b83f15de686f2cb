// Scan-out: the picture the CRTC, the attribute controller and the DAC make of the planes right
// now. Nothing is cached between frames, so any register recipe shows what it would show on the
// card (within the registers modelled here).
#include "platform/pc/vga/vga.h"

#include <cstring>
#include <type_traits>

#include "platform/pc/vga/spread_bits.h"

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
// On a little-endian host the four bytes of a clock are put together as one word: the low byte
// of a word read at a plane's address is that address's byte, and a word stored holds plane 0's
// byte first. The loop then has no stride the vector unit cannot follow, and runs many clocks at
// a time.
template <uint32_t Step>
void interleavePlanes(const uint8_t* const (&from)[4], std::size_t clocks, uint8_t* __restrict dst) {
  const uint8_t *p0 = from[0], *p1 = from[1], *p2 = from[2], *p3 = from[3];
  if constexpr (kLittleEndian) {
    using Word = std::conditional_t<Step == 4, uint32_t, std::conditional_t<Step == 2, uint16_t, uint8_t>>;
    auto low = [](const uint8_t* at) {
      Word w;
      std::memcpy(&w, at, sizeof w);
      return uint32_t(w & 0xFF);
    };
    for (std::size_t c = 0; c < clocks; ++c) {
      const std::size_t at = c * Step;
      const uint32_t four = low(p0 + at) | low(p1 + at) << 8 | low(p2 + at) << 16 | low(p3 + at) << 24;
      std::memcpy(dst + 4 * c, &four, sizeof four);
    }
  } else {
    for (std::size_t c = 0; c < clocks; ++c, dst += 4) {
      dst[0] = p0[c * Step];
      dst[1] = p1[c * Step];
      dst[2] = p2[c * Step];
      dst[3] = p3[c * Step];
    }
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
// giving bit n of the colour, masked by Colour Plane Enable. The pixels of a clock are made all
// at once from the planes' spread bits, and go through the attribute palette two at a time.
void Vga::renderPlanar16(const ScanOut& scan, VgaPicture& out) const {
  std::array<uint8_t, 16> colours;
  const uint8_t planeEnable = attr_[kAttrColorPlaneEnable] & 0x0F;
  for (int v = 0; v < 16; ++v) colours[v] = attributeColour(uint8_t(v & planeEnable));
  // A pair of 4-bit pixels, the left one in the low nibble, to the pair of colours as stored.
  std::array<uint16_t, 256> pairs;
  for (int v = 0; v < 256; ++v) {
    const uint8_t both[2] = {colours[v & 0x0F], colours[v >> 4]};
    std::memcpy(&pairs[std::size_t(v)], both, sizeof both);
  }
  uint8_t* dst = out.pixels.data();
  for (int row = 0; row < out.height; ++row) {
    uint32_t address = latchedStart_ + uint32_t(row) * scan.rowStep;
    for (int c = 0; c < scan.characterClocks; ++c, ++address, dst += 8) {
      const uint32_t at = (address << scan.addressShift) & kPlaneMask;
      const uint64_t pixels = kBitsSpread[planes[0][at]] | kBitsSpread[planes[1][at]] << 1 |
                              kBitsSpread[planes[2][at]] << 2 | kBitsSpread[planes[3][at]] << 3;
      if constexpr (kLittleEndian) {
        // Byte 2k + 1's pixel moved next to byte 2k's: each even byte holds a pair.
        const uint64_t paired = pixels | pixels >> 4;
        for (int k = 0; k < 4; ++k) {
          std::memcpy(dst + 2 * k, &pairs[std::size_t(paired >> (16 * k) & 0xFF)], sizeof(uint16_t));
        }
      } else {
        for (int i = 0; i < 8; ++i) dst[i] = colours[pixels >> (8 * (7 - i)) & 0x0F];
      }
    }
  }
}

}  // namespace platform

// The adapter's registers, its ports and the CPU's path into the four planes.
#include "platform/pc/vga/vga.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// Sequencer Memory Mode.
constexpr uint8_t kChain4 = 0x08;
constexpr uint8_t kOddEvenWritesOff = 0x04;
// Graphics controller Mode.
constexpr uint8_t kWriteModeBits = 0x03;
constexpr uint8_t kReadMode1 = 0x08;
constexpr uint8_t kOddEvenReads = 0x10;
// Graphics controller Data Rotate.
constexpr uint8_t kRotateBits = 0x07;
constexpr int kFunctionShift = 3;
// The order is the register field's value, which writeThroughPipeline() passes straight to
// applyFunction().
enum Function { kReplace, kAnd, kOr, kXor };
// CRTC Vertical Retrace End: CR00-CR07 are write protected (CR07 bit 4 stays writable).
constexpr uint8_t kProtect = 0x80;
constexpr uint8_t kOverflowLineCompare8 = 0x10;

constexpr uint8_t kEvenPlanes = 0x05;
constexpr uint8_t kOddPlanes = 0x0A;
constexpr uint8_t kLowPlanePair = 0x03;
constexpr uint8_t kHighPlanePair = 0x0C;
constexpr int kComponents = 3;
constexpr uint8_t kDacLevelMask = 0x3F;
constexpr uint8_t kDacStateReading = 0x03;
constexpr uint8_t kAttrIndexBits = 0x1F;
constexpr uint8_t kAttrPaletteSource = 0x20;

// Makes one bit of a 4-bit colour cover eight pixels: colour 0x05 gives 0xFF for planes 0 and 2.
uint8_t expandBit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

uint8_t applyFunction(int function, uint8_t data, uint8_t latch) {
  switch (function) {
    case kAnd: return data & latch;
    case kOr: return data | latch;
    case kXor: return data ^ latch;
    default: return data;
  }
}

}  // namespace

const char* Vga::layoutName(Layout layout) {
  switch (layout) {
    case Layout::Text: return "3";
    case Layout::Planar16: return "0Dh";
    case Layout::Chain4: return "13h";
    case Layout::Unchained400: return "X400";
    default: return "other";
  }
}

Vga::Vga() { setBiosMode(0x03); }

// ---- ports ----------------------------------------------------------------------------------

uint8_t Vga::in8(uint16_t port) {
  switch (port) {
    case kAttribute: return uint8_t(attrIndex_);
    case kAttribute + 1: return attr_[attrIndex_ & kAttrIndexBits];
    case kSequencerIndex: return seqIndex_;
    case kPelMask: return pelMask_;
    case kDacReadIndex: return dacReading_ ? kDacStateReading : 0x00;
    case kDacWriteIndex: return dacWriteIndex_;
    case kDacData: return readDacComponent();
    case kMiscOutputRead: return misc_;
    case kGraphicsIndex: return gfxIndex_;
    case kCrtcIndex: return crtcIndex_;
    case kSequencerData:
    case kGraphicsData:
    case kCrtcData: return inIndexed(port);
    default: return 0xFF;
  }
}

void Vga::out8(uint16_t port, uint8_t value) {
  assert(!windowHeld_);  // a window's routes would no longer be those of the registers
  switch (port) {
    case kAttribute:
      // One port for index and data: a flip-flop says which comes next.
      if (!attributeFlipFlop_) {
        attrIndex_ = value & (kAttrIndexBits | kAttrPaletteSource);
      } else if ((attrIndex_ & kAttrIndexBits) < kAttrRegisterCount) {
        attr_[attrIndex_ & kAttrIndexBits] = value;
      }
      attributeFlipFlop_ = !attributeFlipFlop_;
      break;
    case kMiscOutputWrite: misc_ = value; break;
    case kSequencerIndex: seqIndex_ = value & uint8_t(seq_.size() - 1); break;
    case kGraphicsIndex: gfxIndex_ = value & uint8_t(gfx_.size() - 1); break;
    // Kept whole, so it can exceed the register count; inIndexed() then gives 0xFF and writeCrtc()
    // ignores the write.
    case kCrtcIndex: crtcIndex_ = value; break;
    case kPelMask: pelMask_ = value; break;
    case kDacReadIndex:
      dacReadIndex_ = value;
      dacReadPhase_ = 0;
      dacReading_ = true;
      break;
    case kDacWriteIndex:
      dacWriteIndex_ = value;
      dacWritePhase_ = 0;
      dacReading_ = false;
      break;
    case kDacData: writeDacComponent(value); break;
    case kSequencerData:
    case kGraphicsData:
    case kCrtcData: outIndexed(port, value); break;
    default: break;
  }
}

// Index ports take the register number in the low byte and its data in the high byte: 0x0F02 sets
// register 2 to 0x0F. Other ports become two out8() calls.
void Vga::out16(uint16_t port, uint16_t value) {
  assert(!windowHeld_);
  switch (port) {
    case kSequencerIndex: seqIndex_ = value & uint8_t(seq_.size() - 1); break;
    case kGraphicsIndex: gfxIndex_ = value & uint8_t(gfx_.size() - 1); break;
    case kCrtcIndex: crtcIndex_ = uint8_t(value); break;
    default: PortDevice::out16(port, value); return;
  }
  outIndexed(uint16_t(port + 1), uint8_t(value >> 8));
}

uint8_t Vga::inIndexed(uint16_t port) {
  switch (port) {
    case kSequencerData: return seq_[seqIndex_];
    case kGraphicsData: return gfx_[gfxIndex_];
    default: return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : 0xFF;
  }
}

// Only some registers shape the layout (what scanOut() and the memory mode read) or the CPU's
// routes; Map Mask and Read Map Select, written many times a frame, each pick one route.
void Vga::outIndexed(uint16_t port, uint8_t value) {
  // outIndexed() tests the written register's bit against these masks and runs only the
  // recomputation it calls for.
  struct Shapes {
    uint32_t layout, readRoute, writeRoute;  // bit n: register n
  };
  static constexpr Shapes kSequencer = {
      .layout = 1u << kSeqClockingMode | 1u << kSeqMemoryMode,
      .readRoute = 1u << kSeqMemoryMode,
      .writeRoute = 1u << kSeqMemoryMode};
  static constexpr Shapes kGraphics = {
      .layout = 1u << kGfxMode | 1u << kGfxMiscellaneous,
      .readRoute = 1u << kGfxMode,
      .writeRoute = 1u << kGfxEnableSetReset | 1u << kGfxDataRotate | 1u << kGfxMode | 1u << kGfxBitMask};
  static constexpr Shapes kCrtc = {
      .layout = 1u << kCrtcHorizontalDisplayEnd | 1u << kCrtcOverflow | 1u << kCrtcMaxScanLine |
                1u << kCrtcVerticalDisplayEnd | 1u << kCrtcUnderline | 1u << kCrtcModeControl,
      .readRoute = 0,
      .writeRoute = 0};
  const Shapes* shapes;
  uint32_t bit;
  switch (port) {
    case kSequencerData:
      seq_[seqIndex_] = value;
      if (seqIndex_ == kSeqMapMask) selectMapMask(value);
      shapes = &kSequencer;
      bit = 1u << seqIndex_;
      break;
    case kGraphicsData:
      gfx_[gfxIndex_] = value;
      if (gfxIndex_ == kGfxReadMapSelect) selectReadMap(value);
      shapes = &kGraphics;
      bit = 1u << gfxIndex_;
      break;
    default:
      writeCrtc(crtcIndex_, value);
      shapes = &kCrtc;
      // Without a register nothing was stored, and shifting by 32 or more would be undefined.
      bit = crtcIndex_ < kCrtcRegisterCount ? 1u << crtcIndex_ : 0;
      break;
  }
  // The register is stored first because the resolve methods read the register arrays.
  if (bit & shapes->readRoute) resolveReadRoute();
  if (bit & shapes->writeRoute) resolveWriteRoute();
  if (bit & shapes->layout) layoutMayHaveChanged();
}

void Vga::writeCrtc(uint8_t index, uint8_t value) {
  if (index >= crtc_.size()) return;
  // Under protection only line compare bit 8 gets through: CR07 at 0x1F, written with 0x00,
  // becomes 0x0F. The protect register lies above this range, so it can still be cleared.
  if ((crtc_[kCrtcVerticalRetraceEnd] & kProtect) && index <= kCrtcOverflow) {
    if (index == kCrtcOverflow) {
      crtc_[index] = uint8_t((crtc_[index] & ~kOverflowLineCompare8) | (value & kOverflowLineCompare8));
    }
    return;
  }
  crtc_[index] = value;
}

// Stores a colour only when its third component arrives, so the palette never holds part of one:
// 63, 0, 0 at index 5 fills dac[15] to dac[17] and moves on to index 6.
void Vga::writeDacComponent(uint8_t value) {
  dacPending_[dacWritePhase_] = value & kDacLevelMask;
  if (++dacWritePhase_ < kComponents) return;
  std::memcpy(&dac[std::size_t(dacWriteIndex_) * kComponents], dacPending_, kComponents);
  ++dacWriteIndex_;  // wraps from 255 to 0
  dacWritePhase_ = 0;
}

uint8_t Vga::readDacComponent() {
  uint8_t value = dac[std::size_t(dacReadIndex_) * kComponents + dacReadPhase_];
  if (++dacReadPhase_ == kComponents) {
    ++dacReadIndex_;
    dacReadPhase_ = 0;
  }
  return value;
}

void Vga::layoutMayHaveChanged() {
  Layout now = layout();
  if (now == layout_) return;
  // Updated before the callback, so register writes made inside it are compared with the new
  // layout.
  layout_ = now;
  if (onLayoutChange) onLayoutChange(now);
}

// Later writes to either half leave latchedStart_ alone until the next call; 0x3E and 0x80 give
// 0x3E80.
void Vga::latchDisplayStart() {
  latchedStart_ = uint16_t(crtc_[kCrtcStartHigh] << 8 | crtc_[kCrtcStartLow]);
}

// ---- layout ---------------------------------------------------------------------------------

// The layouts have names only where the demonstration uses them; everything else is Other (and
// still rendered from the registers).
Vga::Layout Vga::layout() const {
  const ScanOut scan = scanOut();
  bool chain4 = seq_[kSeqMemoryMode] & kChain4;
  bool oddEvenWrites = !(seq_[kSeqMemoryMode] & kOddEvenWritesOff);
  if (scan.format == PixelFormat::Text) return oddEvenWrites && !chain4 ? Layout::Text : Layout::Other;
  if (scan.width() != 320) return Layout::Other;
  bool planar = !chain4 && !oddEvenWrites && scan.addressShift == 0;
  // At this width, chain 4 with shift 2 and 200 lines is 13h; unchained with shift 0 and 400 lines
  // is X400.
  if (scan.format == PixelFormat::Packed256) {
    if (chain4 && scan.addressShift == 2 && scan.height() == 200) return Layout::Chain4;
    if (planar && scan.height() == 400) return Layout::Unchained400;
    return Layout::Other;
  }
  return planar && scan.height() == 200 ? Layout::Planar16 : Layout::Other;
}

// ---- the CPU window -------------------------------------------------------------------------

Vga::Route Vga::writeRoute(uint32_t offset) const {
  // Splits a window offset into a plane address and the planes that take the byte. Under chain 4
  // the low two bits pick the plane: 0x1235 goes to plane 1 at 0x1234. Under odd/even, offset 5
  // goes to address 4 in planes 1 and 3, as far as the Map Mask enables them.
  offset &= kWindowMask;
  uint8_t mapMask = seq_[kSeqMapMask] & kAllPlanes;
  if (seq_[kSeqMemoryMode] & kChain4) return {offset & ~3u, uint8_t(mapMask & (1u << (offset & 3)))};
  if (!(seq_[kSeqMemoryMode] & kOddEvenWritesOff))
    return {offset & ~1u, uint8_t(mapMask & ((offset & 1) ? kOddPlanes : kEvenPlanes))};
  return {offset, mapMask};
}

// Fills a route for each Read Map Select value, so a later change of map is a lookup. lowBits
// marks the offset bits that choose a plane instead of an address. It is set in read mode 1 too,
// because readComparingColours() uses it although no direct route applies.
void Vga::resolveReadRoute() {
  const uint8_t memoryMode = seq_[kSeqMemoryMode];
  const uint8_t gfxMode = gfx_[kGfxMode];
  for (uint8_t map = 0; map < readRouteByMap_.size(); ++map) {
    // Read mode 0 gives one plane's byte.
    DirectRoute& route = readRouteByMap_[map];
    route.applies = !(gfxMode & kReadMode1);
    if (memoryMode & kChain4) {
      route.plane = 0;
      route.lowBits = 3;
    } else if (gfxMode & kOddEvenReads) {
      // The offset supplies the low plane bit, so maps 2 and 3 both mean the pair 2 and 3.
      route.plane = map & 2;
      route.lowBits = 1;
    } else {
      route.plane = map;
      route.lowBits = 0;
    }
  }
  selectReadMap(gfx_[kGfxReadMapSelect]);
  resolveWindowShapes();
}

// Direct where a plain write lands in exactly one plane, whatever the offset.
void Vga::resolveWriteRoute() {
  const uint8_t memoryMode = seq_[kSeqMemoryMode];
  const bool plain = plainWrites();
  for (uint8_t mapMask = 0; mapMask < writeRouteByMask_.size(); ++mapMask) {
    DirectRoute& route = writeRouteByMask_[mapMask];
    route = {};
    if (!plain) continue;
    if (memoryMode & kChain4) {
      // The low two offset bits name the plane; a partial mask would lose the bytes of some
      // offsets, so it gets no direct route.
      if (mapMask == kAllPlanes) route = {true, 0, 3};
    } else if (!(memoryMode & kOddEvenWritesOff)) {
      // An even and an odd plane that pair up: planes 0 and 1, or 2 and 3.
      if (mapMask == kLowPlanePair) route = {true, 0, 1};
      // Mask 0x0C leaves plane 2 for even offsets (0x0C & 0x05) and plane 3 for odd ones (0x0C &
      // 0x0A). Mask 0x0F would leave two planes for each offset.
      if (mapMask == kHighPlanePair) route = {true, 2, 1};
    } else if (mapMask != 0 && (mapMask & (mapMask - 1)) == 0) {  // one plane
      // Clearing the lowest set bit leaves zero only for a single plane: mask 4 gives plane 2,
      // mask 6 is rejected.
      route = {true, uint8_t(std::countr_zero(mapMask)), 0};
    }
  }
  selectMapMask(seq_[kSeqMapMask]);
  resolveWindowShapes();
}

// Sorts each pair of read map and map mask by whether reads and writes reach the same byte in a
// simple way; odd/even pairs fall under AnyRoute. It uses both route tables, so each resolve
// method calls it after refilling its own.
void Vga::resolveWindowShapes() {
  for (uint8_t map = 0; map < windowShapes_.size(); ++map) {
    for (uint8_t mask = 0; mask < windowShapes_[map].size(); ++mask) {
      const DirectRoute& r = readRouteByMap_[map];
      const DirectRoute& w = writeRouteByMask_[mask];
      const bool direct = r.applies && w.applies;
      WindowShape& shape = windowShapes_[map][mask];
      if (direct && r.lowBits == 0 && w.lowBits == 0 && r.plane == w.plane) {
        shape = WindowShape::OnePlane;
      } else if (direct && r.lowBits == 3 && w.lowBits == 3 && r.plane == 0 && w.plane == 0) {
        shape = WindowShape::Chained;
      } else {
        shape = WindowShape::AnyRoute;
      }
    }
  }
}

// Loads the four latches and returns a 1 for each pixel whose selected planes match. With compare
// colour 0x05 and all planes selected, latches FF 00 F0 00 give 0xF0. With no plane selected the
// result is 0xFF.
uint8_t Vga::readComparingColours(uint32_t offset) {
  const uint32_t at = offset & ~directRead_.lowBits;
  latchRead_ = {};
  for (int p = 0; p < 4; ++p) latches_[p] = planes[p][at];
  // Colour compare: a bit is set where every plane that counts matches the compare colour.
  uint8_t differs = 0;
  for (int p = 0; p < 4; ++p) {
    differs |= (latches_[p] ^ expandBit(gfx_[kGfxColorCompare], p)) & expandBit(gfx_[kGfxColorDontCare], p);
  }
  return uint8_t(~differs);
}

// True when the CPU's byte reaches the planes unchanged and the latches have no part in the
// result, which the direct paths rely on. A register tested here must also be in
// kGraphics.writeRoute, or the routes go stale when it changes.
bool Vga::plainWrites() const {
  return (gfx_[kGfxMode] & kWriteModeBits) == 0 && (gfx_[kGfxEnableSetReset] & kAllPlanes) == 0 &&
         gfx_[kGfxDataRotate] == 0 && gfx_[kGfxBitMask] == 0xFF;
}

void Vga::writeRouted(uint32_t offset, uint8_t value) {
  const Route route = writeRoute(offset);
  if (!route.planes) return;
  fillLatches();  // before any plane they were read from changes, and for the pipeline
  if (!plainWrites()) {
    writeThroughPipeline(route, value);
    return;
  }
  for (int p = 0; p < 4; ++p) {
    if (route.planes & (1u << p)) planes[p][route.at] = value;
  }
}

// The graphics controller's write path: rotate, set/reset, logical function with the latches,
// bit mask; write mode 1 copies the latches.
void Vga::writeThroughPipeline(const Route& route, uint8_t value) {
  int rotate = gfx_[kGfxDataRotate] & kRotateBits;
  // For rotate 0 both shifts are 0 and the byte stays as it is; 0x81 rotated by 1 gives 0xC0.
  uint8_t rotated = uint8_t((value >> rotate) | (value << ((8 - rotate) & 7)));
  int function = (gfx_[kGfxDataRotate] >> kFunctionShift) & 3;
  uint8_t bitMask = gfx_[kGfxBitMask];
  int writeMode = gfx_[kGfxMode] & kWriteModeBits;
  for (int p = 0; p < 4; ++p) {
    if (!(route.planes & (1u << p))) continue;
    uint8_t latch = latches_[p];
    uint8_t data, mask = bitMask;
    switch (writeMode) {
      case 0:
        data = (gfx_[kGfxEnableSetReset] >> p) & 1 ? expandBit(gfx_[kGfxSetReset], p) : rotated;
        break;
      // Skips the logical function and the bit mask, and ignores the CPU's byte.
      case 1: planes[p][route.at] = latch; continue;
      case 2: data = expandBit(value, p); break;
      default:
        data = expandBit(gfx_[kGfxSetReset], p);
        // The rotated byte narrows the bit mask, and the colour comes from Set/Reset whatever
        // Enable Set/Reset holds: mask 0xF0 and byte 0x3C leave 0x30.
        mask &= rotated;
        break;
    }
    data = applyFunction(function, data, latch);
    // Masked-off bits come from the latch, not from the plane, so a program reads the address
    // first to keep its pixels.
    planes[p][route.at] = uint8_t((data & mask) | (latch & ~mask));
  }
}

// REP MOVSB / STOSB into the window. With plain writes the common layouts take a direct path
// (a full-screen copy is 64000 bytes); anything else goes byte by byte through cpuWrite.
template <class ByteAt, class CopyRun>
void Vga::writeRun(uint32_t offset, std::size_t count, ByteAt byteAt, CopyRun copyRun) {
  assert(!windowHeld_);
  offset &= kWindowMask;
  fillLatches();
  const uint8_t memoryMode = seq_[kSeqMemoryMode];
  const uint8_t mapMask = seq_[kSeqMapMask] & kAllPlanes;
  if (plainWrites() && !(memoryMode & kChain4) && (memoryMode & kOddEvenWritesOff)) {
    // Planar: every enabled plane receives the same bytes, split where the window wraps.
    for (std::size_t done = 0; done < count;) {
      // From 8 bytes before the plane's end, 20 bytes become runs of 8 and 12.
      std::size_t run = std::min<std::size_t>(count - done, kPlaneSize - offset);
      for (int p = 0; p < 4; ++p) {
        if (!(mapMask & (1u << p))) continue;
        uint8_t* plane = &planes[p][offset];
        copyRun(plane, done, run);
      }
      done += run;
      offset = 0;
    }
    return;
  }
  if (plainWrites() && (memoryMode & kChain4) && mapMask == kAllPlanes) {
    // Byte k of each aligned group of four goes to plane k; the ends may be part groups.
    std::size_t i = 0;
    uint32_t a = offset;
    auto one = [&] {
      planes[a & 3][a & ~3u] = byteAt(i++);
      a = (a + 1) & kWindowMask;
    };
    while (i < count && (a & 3)) one();
    // Here a is a multiple of four, so it is the plane address itself. Offset 6 and count 9 give
    // two single bytes, a group at 8 and three single bytes from 12.
    for (; count - i >= 4; i += 4, a = (a + 4) & kWindowMask) {
      for (uint32_t p = 0; p < 4; ++p) planes[p][a] = byteAt(i + p);
    }
    while (i < count) one();
    return;
  }
  // Odd/even writes, chain 4 with a partial Map Mask and writes that need the pipeline end up
  // here.
  for (std::size_t i = 0; i < count; ++i) cpuWrite(uint32_t(offset + i), byteAt(i));
}

// Both lambdas must describe the same bytes, as the memory mode decides which one runs. The source
// must not overlap the planes, because memcpy does not allow it.
void Vga::cpuWriteBlock(uint32_t offset, const uint8_t* bytes, std::size_t count) {
  writeRun(offset, count, [bytes](std::size_t i) { return bytes[i]; },
           [bytes](uint8_t* to, std::size_t from, std::size_t n) { std::memcpy(to, bytes + from, n); });
}

// The source is the same everywhere, so both lambdas ignore the position.
void Vga::cpuFill(uint32_t offset, uint8_t value, std::size_t count) {
  writeRun(offset, count, [value](std::size_t) { return value; },
           [value](uint8_t* to, std::size_t, std::size_t n) { std::memset(to, value, n); });
}

}  // namespace platform

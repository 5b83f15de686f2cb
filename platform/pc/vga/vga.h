// The VGA adapter as a register model: four 64 KiB planes, sequencer, graphics controller,
// CRTC, attribute controller and DAC, reached through their ports and the CPU memory window.
// The picture is derived from the live register state by render(), so a register recipe that
// unchains mode 13h really produces the 320x400 picture.
//
// Input Status 1 (0x3DA) is not served here: the machine owns the retrace clock and answers
// it, calling resetAttributeFlipFlop() as the real port does.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/port_bus.h"

namespace platform {

// What the adapter sends to the monitor: for each pixel the DAC entry it shows, rows top to
// bottom, and the DAC's 256 colours as it holds them (6-bit levels R, G, B; the pel mask
// applied). The host turns it into its own colours (platform/host/picture/rgb_frame.h).
struct VgaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> dac{};
  // Has a size and exactly one pixel for each place of it.
  bool complete() const {
    return width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height);
  }
  // The same size, palette and pixels (the palette compared first: it is the smaller).
  friend bool operator==(const VgaPicture& a, const VgaPicture& b) {
    return a.width == b.width && a.height == b.height && a.dac == b.dac && a.pixels == b.pixels;
  }
};

class Vga : public PortDevice {
 public:
  // Port numbers.
  static constexpr uint16_t kAttribute = 0x3C0;       // index/data flip-flop, read at 0x3C1
  static constexpr uint16_t kMiscOutputWrite = 0x3C2;
  static constexpr uint16_t kSequencerIndex = 0x3C4;
  static constexpr uint16_t kSequencerData = 0x3C5;
  static constexpr uint16_t kPelMask = 0x3C6;
  static constexpr uint16_t kDacReadIndex = 0x3C7;
  static constexpr uint16_t kDacWriteIndex = 0x3C8;
  static constexpr uint16_t kDacData = 0x3C9;
  static constexpr uint16_t kMiscOutputRead = 0x3CC;
  static constexpr uint16_t kGraphicsIndex = 0x3CE;
  static constexpr uint16_t kGraphicsData = 0x3CF;
  static constexpr uint16_t kCrtcIndex = 0x3D4;
  static constexpr uint16_t kCrtcData = 0x3D5;
  static constexpr uint16_t kInputStatus1 = 0x3DA;

  // Register numbers that the demonstration and the BIOS use.
  static constexpr uint8_t kSeqClockingMode = 0x01;
  static constexpr uint8_t kSeqMapMask = 0x02;
  static constexpr uint8_t kSeqMemoryMode = 0x04;
  static constexpr uint8_t kGfxSetReset = 0x00;
  static constexpr uint8_t kGfxEnableSetReset = 0x01;
  static constexpr uint8_t kGfxColorCompare = 0x02;
  static constexpr uint8_t kGfxDataRotate = 0x03;
  static constexpr uint8_t kGfxReadMapSelect = 0x04;
  static constexpr uint8_t kGfxMode = 0x05;
  static constexpr uint8_t kGfxMiscellaneous = 0x06;
  static constexpr uint8_t kGfxColorDontCare = 0x07;
  static constexpr uint8_t kGfxBitMask = 0x08;
  static constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
  static constexpr uint8_t kCrtcOverflow = 0x07;
  static constexpr uint8_t kCrtcMaxScanLine = 0x09;
  static constexpr uint8_t kCrtcCursorStart = 0x0A;
  static constexpr uint8_t kCrtcCursorEnd = 0x0B;
  static constexpr uint8_t kCrtcStartHigh = 0x0C;
  static constexpr uint8_t kCrtcStartLow = 0x0D;
  static constexpr uint8_t kCrtcCursorHigh = 0x0E;
  static constexpr uint8_t kCrtcCursorLow = 0x0F;
  static constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
  static constexpr uint8_t kCrtcVerticalDisplayEnd = 0x12;
  static constexpr uint8_t kCrtcOffset = 0x13;
  static constexpr uint8_t kCrtcUnderline = 0x14;
  static constexpr uint8_t kCrtcModeControl = 0x17;
  static constexpr uint8_t kCrtcRegisterCount = 0x19;
  static constexpr uint8_t kAttrModeControl = 0x10;
  static constexpr uint8_t kAttrColorPlaneEnable = 0x12;
  static constexpr uint8_t kAttrColorSelect = 0x14;
  static constexpr uint8_t kAttrRegisterCount = 0x15;

  static constexpr uint32_t kPlaneSize = 65536;
  static constexpr uint32_t kWindowMask = kPlaneSize - 1;

  // What the registers currently make of memory. Names as the event log writes them.
  enum class Layout { Text, Planar16, Chain4, Unchained400, Other };
  static const char* layoutName(Layout layout);  // "3", "0Dh", "13h", "X400", "other"

  Vga();

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  // A word to an index port (OUT DX, AX) selects the register and writes it in one access.
  void out16(uint16_t port, uint16_t value) override;

  // CPU accesses through the memory window (offset 0..65535 from the window's base). The
  // routes are worked out when a register that shapes them changes, so the accesses a drawing
  // loop makes byte by byte (a read in read mode 0, a plain write that lands in one plane) are
  // a few instructions here; the rest takes the full path.
  uint8_t cpuRead(uint32_t offset) {
    assert(!windowHeld_);
    offset &= kWindowMask;
    if (!directRead_.applies) return readComparingColours(offset);
    const uint32_t place = directRead_.place(offset);
    const uint8_t value = planeBytes()[place];
    latchRead_ = {place, value};
    return value;
  }
  void cpuWrite(uint32_t offset, uint8_t value) {
    assert(!windowHeld_);
    offset &= kWindowMask;
    if (!directWrite_.applies) return writeRouted(offset, value);
    const uint32_t place = directWrite_.place(offset);
    if (latchRead_.overwrittenBy(place)) fillLatches();
    planeBytes()[place] = value;
  }
  void cpuWriteBlock(uint32_t offset, const uint8_t* bytes, std::size_t count);
  void cpuFill(uint32_t offset, uint8_t value, std::size_t count);

  // A word to an index port, as out16 takes it, inline for the two registers drawing loops
  // write between columns: Map Mask and Read Map Select only pick one of the routes worked out
  // beforehand. Everything else goes to out16.
  void outIndexPair(uint16_t port, uint16_t value) {
    assert(!windowHeld_);
    const uint8_t index = uint8_t(value), data = uint8_t(value >> 8);
    if (port == kSequencerIndex && (index & (seq_.size() - 1)) == kSeqMapMask) {
      seqIndex_ = kSeqMapMask;
      seq_[kSeqMapMask] = data;
      selectMapMask(data);
    } else if (port == kGraphicsIndex && (index & (gfx_.size() - 1)) == kGfxReadMapSelect) {
      gfxIndex_ = kGfxReadMapSelect;
      gfx_[kGfxReadMapSelect] = data;
      selectReadMap(data);
    } else {
      Vga::out16(port, value);
    }
  }

  // Runs `loop(window)` with the memory window held across it: `window.read(offset)` and
  // `window.write(offset, value)` do what cpuRead and cpuWrite do, with the routes the registers
  // give now kept where the compiler can hold them in registers (held in the adapter they would
  // be loaded again after every byte stored into a plane, since a byte store may change any
  // memory). Where both routes reach one plane in the same way, the loop is built for that way
  // alone. Nothing else may reach the adapter while the loop runs (the checked build asserts it):
  // the port writes that choose the planes come before.
  // Always inline: the loop's own locals then stay in registers too.
  template <class Loop>
  [[gnu::always_inline]] void withWindow(Loop&& loop);
  enum class WindowShape { OnePlane, Chained, AnyRoute };  // what the loop is built for (below)

  // BIOS mode set (int 10h AH=0) for modes 0x03, 0x13 and 0x0D: registers as the BIOS loads
  // them, memory cleared (text: blanks with attribute 07h), default DAC (entry 0 black).
  // Returns false for a mode it does not know (nothing changes).
  bool setBiosMode(uint8_t mode);
  uint8_t biosMode() const { return biosMode_; }

  Layout layout() const;
  // Called whenever layout() changes through a register write (not through setBiosMode).
  std::function<void(Layout)> onLayoutChange;

  // The CRTC start address is latched at the start of each vertical retrace.
  void latchDisplayStart();
  void resetAttributeFlipFlop() { attributeFlipFlop_ = false; }

  // The picture from the current state: 320x200 (13h, 0Dh), 320x400 (unchained), 720x400
  // (text: 80x25 cells of 9x16). `refresh` paces the text cursor's blink (16 refreshes on,
  // 16 off) and that of blinking characters (32 on, 32 off).
  void render(VgaPicture& out, int64_t refresh) const;

  // Direct state access for tests, the BIOS and the renderer.
  std::array<std::array<uint8_t, kPlaneSize>, 4> planes{};
  static_assert(sizeof(planes) == 4 * kPlaneSize, "the planes lie one after another");
  std::array<uint8_t, 768> dac{};  // 256 entries of R, G, B, 6 bits each
  uint8_t sequencer(uint8_t index) const { return seq_[index & 7]; }
  uint8_t graphics(uint8_t index) const { return gfx_[index & 15]; }
  uint8_t crtc(uint8_t index) const { return crtc_[index % crtc_.size()]; }
  uint8_t attribute(uint8_t index) const { return attr_[index & 31]; }
  uint16_t latchedStart() const { return latchedStart_; }
  uint8_t pelMask() const { return pelMask_; }

 private:
  // How the CRTC walks memory and how the attribute controller turns bytes into pixels.
  enum class PixelFormat { Text, Planar16, Packed256 };
  struct ScanOut {
    PixelFormat format;
    int addressShift;        // memory address counter to plane offset: 0 byte, 1 word, 2 doubleword
    uint32_t rowStep;        // counter advance from one character row to the next
    int lines;               // scan lines shown
    int rowScans;            // Maximum Scan Line + 1: character height, or scans of a graphics row
    int scanRepeat;          // 2 when each scan line is shown twice (double scan)
    int linesPerRow;         // rowScans * scanRepeat
    int characterClocks;     // character clocks a line
    int dotsPerCharacter;    // 8 or 9 (text)
    int width() const;       // of the native picture
    int height() const;
  };
  ScanOut scanOut() const;

  // Where a CPU access lands: the plane offset and the planes it may touch.
  struct Route {
    uint32_t at;
    uint8_t planes;
  };
  Route writeRoute(uint32_t offset) const;
  bool plainWrites() const;  // write mode 0, no set/reset, no rotate or function, full bit mask
  void writeRouted(uint32_t offset, uint8_t value);
  void writeThroughPipeline(const Route& route, uint8_t value);
  uint8_t readComparingColours(uint32_t offset);  // read mode 1
  // The four planes one after another: a byte's place is plane * kPlaneSize + its offset.
  uint8_t* planeBytes() { return reinterpret_cast<uint8_t*>(planes.data()); }
  static constexpr int kPlaneShift = 16;
  // An access that reaches one plane: plane `plane | (offset & lowBits)` at `offset & ~lowBits`
  // (chain-4: lowBits 3; odd/even: 1; planar: 0, the plane alone).
  struct DirectRoute {
    bool applies = false;
    uint8_t plane = 0;
    uint32_t lowBits = 0;
    uint32_t place(uint32_t offset) const {
      return uint32_t(plane | (offset & lowBits)) << kPlaneShift | (offset & ~lowBits);
    }
  };
  // Every read loads the four latches, but only a write through the pipeline (or a colour
  // compare, which loads its own) ever looks at them. So a direct read notes where it read and
  // the byte it got, and the latches are filled from that note when something needs them: the
  // other three planes still hold what the read saw as long as no write has changed them there
  // since, which every write that could checks first.
  struct LatchRead {
    static constexpr uint32_t kNone = ~0u;  // no note: latches_ holds the latches
    uint32_t place = kNone;
    uint8_t value = 0;  // the read plane's byte, which a write to the same place may replace
    // A write to the same offset of another plane (the offset first: one 16-bit compare).
    bool overwrittenBy(uint32_t written) const { return uint16_t(written) == uint16_t(place) && written != place; }
  };
  // The latches from the note, which it then clears.
  void fillLatches() {
    if (latchRead_.place == LatchRead::kNone) return;
    const uint32_t at = latchRead_.place & kWindowMask;
    latches_ = {planes[0][at], planes[1][at], planes[2][at], planes[3][at]};
    latches_[latchRead_.place >> kPlaneShift] = latchRead_.value;
    latchRead_ = {};
  }
  template <WindowShape kShape>
  class Window;
  // Work out directRead_ and directWrite_ (and whether they apply) from the registers: for
  // every Read Map Select and every Map Mask at once, so that writing those two (many times a
  // frame) only picks a route.
  void resolveReadRoute();
  void resolveWriteRoute();
  static constexpr uint8_t kAllPlanes = 0x0F;
  void selectReadMap(uint8_t value) {
    directRead_ = readRouteByMap_[value & 3];
  }
  void selectMapMask(uint8_t value) {
    directWrite_ = writeRouteByMask_[value & kAllPlanes];
  }
  // The shape of a window for each Read Map Select and Map Mask, once both route tables stand.
  void resolveWindowShapes();
  // That of the routes selected now (looked up as a window opens: drawing loops select planes
  // far more often than they open windows on one selection).
  WindowShape windowShape() const { return windowShapes_[gfx_[kGfxReadMapSelect] & 3][seq_[kSeqMapMask] & kAllPlanes]; }
  // byteAt(i): the run's byte i; copyRun(to, i, n): its bytes i..i+n-1 into `to`.
  template <class ByteAt, class CopyRun>
  void writeRun(uint32_t offset, std::size_t count, ByteAt byteAt, CopyRun copyRun);
  void layoutMayHaveChanged();
  uint8_t inIndexed(uint16_t port);
  void outIndexed(uint16_t port, uint8_t value);
  void writeCrtc(uint8_t index, uint8_t value);
  void writeDacComponent(uint8_t value);
  uint8_t readDacComponent();

  // The 16 attribute colours.
  uint8_t attributeColour(uint8_t value) const;  // 4-bit value -> DAC index
  void renderPacked256(const ScanOut& scan, VgaPicture& out) const;
  void renderPlanar16(const ScanOut& scan, VgaPicture& out) const;
  void renderText(const ScanOut& scan, VgaPicture& out, int64_t refresh) const;

  uint8_t biosMode_ = 0x03;
  Layout layout_ = Layout::Text;
  bool dacReading_ = false;
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 16> gfx_{};
  std::array<uint8_t, kCrtcRegisterCount> crtc_{};
  std::array<uint8_t, 32> attr_{};
  uint8_t misc_ = 0x67;
  uint8_t seqIndex_ = 0, gfxIndex_ = 0, crtcIndex_ = 0, attrIndex_ = 0;
  bool attributeFlipFlop_ = false;
  uint8_t pelMask_ = 0xFF;
  uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
  uint8_t dacWritePhase_ = 0, dacReadPhase_ = 0;
  uint8_t dacPending_[3] = {0, 0, 0};
  uint16_t latchedStart_ = 0;
  std::array<uint8_t, 4> latches_{};
  LatchRead latchRead_;
  DirectRoute directRead_, directWrite_;
  std::array<DirectRoute, 4> readRouteByMap_{};
  std::array<DirectRoute, 16> writeRouteByMask_{};
  std::array<std::array<WindowShape, 16>, 4> windowShapes_{};
  bool windowHeld_ = false;  // a Window is out: every access goes through it
};

// The window withWindow() hands its loop, built for the way both accesses go:
// - OnePlane: reads and writes reach the same single plane at the offset (planar, Read Map
//   Select and Map Mask on one plane). A write then never replaces a byte another plane's read
//   in the window depends on, so no write needs a check. Only the note the window starts with,
//   of a read in another plane, depends on this plane's byte at that offset: the window keeps
//   that byte as it was, and if it ends without a read of its own (whose note would replace the
//   old one), the latches are filled with it.
// - Chained: chain-4, both direct: the offset's low two bits pick the plane.
// - AnyRoute: whatever the registers say, the full path included.
template <Vga::WindowShape kShape>
class Vga::Window {
 public:
  explicit Window(Vga& vga)
      : vga_(vga), bytes_(vga.planeBytes()), read_(vga.directRead_), write_(vga.directWrite_),
        planeStart_(uint32_t(vga.directWrite_.plane) << kPlaneShift), plane_(bytes_ + planeStart_),
        latchRead_(vga.latchRead_) {
    // (Without a note this reads a byte of the plane that nothing uses.)
    if (kShape == WindowShape::OnePlane) byteUnderNote_ = plane_[latchRead_.place & kWindowMask];
    // Chained: the latches from a read before the window, at once, so that a loop that only
    // writes has no note to check its writes against.
    if (kShape == WindowShape::Chained) {
      vga.fillLatches();
      latchRead_ = {};
    }
  }
  ~Window() {
    if (kShape != WindowShape::OnePlane) {
      vga_.latchRead_ = latchRead_;
    } else if (lastRead_ != LatchRead::kNone) {
      vga_.latchRead_ = {planeStart_ | lastRead_, lastValue_};
    } else if (latchRead_.place != LatchRead::kNone && (latchRead_.place ^ planeStart_) >> kPlaneShift != 0) {
      vga_.fillLatches();
      vga_.latches_[planeStart_ >> kPlaneShift] = byteUnderNote_;
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  uint8_t read(uint32_t offset) {
    offset &= kWindowMask;
    if (kShape == WindowShape::AnyRoute && !read_.applies) {
      handOver();
      const uint8_t value = vga_.cpuRead(offset);
      takeBack();
      return value;
    }
    if constexpr (kShape == WindowShape::OnePlane) {
      lastRead_ = offset;
      lastValue_ = plane_[offset];
      return lastValue_;
    }
    const uint32_t place = placeOf(read_, offset);
    const uint8_t value = bytes_[place];
    latchRead_ = {place, value};
    return value;
  }
  void write(uint32_t offset, uint8_t value) { writeIf(true, offset, value); }
  // write(offset, value) where `condition` holds. A write that lands in one plane directly is
  // made either way, of the byte already there where the condition fails: the same memory after
  // it, without a branch on a condition that the picture decides and nothing can predict.
  void writeIf(bool condition, uint32_t offset, uint8_t value) {
    offset &= kWindowMask;
    if (kShape == WindowShape::AnyRoute && !write_.applies) {
      if (!condition) return;
      handOver();
      vga_.cpuWrite(offset, value);
      takeBack();
      return;
    }
    if constexpr (kShape == WindowShape::OnePlane) {
      plane_[offset] = condition ? value : plane_[offset];
      return;
    }
    const uint32_t place = placeOf(write_, offset);
    // (Filling the latches from the note changes nothing they hold, so it may come first either way.)
    if (latchRead_.place != LatchRead::kNone && latchRead_.overwrittenBy(place)) [[unlikely]] {
      handOver();
      vga_.fillLatches();
      takeBack();
    }
    bytes_[place] = condition ? value : bytes_[place];
  }

 private:
  uint32_t placeOf(const DirectRoute& route, uint32_t offset) const {
    if constexpr (kShape == WindowShape::Chained) {
      return (offset & 3) << kPlaneShift | (offset & ~3u);
    } else {
      return route.place(offset);
    }
  }
  // Around an access that takes the adapter's full path: the adapter gets the note of the last
  // read back, and the window the one the access leaves.
  void handOver() {
    vga_.latchRead_ = latchRead_;
    vga_.windowHeld_ = false;
  }
  void takeBack() {
    latchRead_ = vga_.latchRead_;
    vga_.windowHeld_ = true;
  }

  Vga& vga_;
  uint8_t* const bytes_;
  const DirectRoute read_, write_;
  // OnePlane: where the plane begins; the note the window began with, this plane's byte where
  // it was taken, and the offset and byte of the window's own last read (kNone: none yet).
  const uint32_t planeStart_;
  uint8_t* const plane_;
  LatchRead latchRead_;
  uint8_t byteUnderNote_ = 0;
  uint32_t lastRead_ = LatchRead::kNone;
  uint8_t lastValue_ = 0;
};

template <class Loop>
[[gnu::always_inline]] inline void Vga::withWindow(Loop&& loop) {
  assert(!windowHeld_);
  windowHeld_ = true;
  const WindowShape shape = windowShape();
  if (shape == WindowShape::OnePlane) {
    Window<WindowShape::OnePlane> window(*this);
    loop(window);
  } else if (shape == WindowShape::Chained) {
    Window<WindowShape::Chained> window(*this);
    loop(window);
  } else {
    Window<WindowShape::AnyRoute> window(*this);
    loop(window);
  }
  windowHeld_ = false;
}
}  // namespace platform

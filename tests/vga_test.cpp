// The emulated VGA adapter: DAC, the CPU's three addressing schemes as the picture shows them,
// display start, the unchained recipe and text rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/vga/text_font.h"
#include "platform/pc/vga/vga.h"
#include "video/screen.h"

namespace {

using platform::RgbFrame;
using platform::VgaPicture;
using platform::Vga;

uint32_t hostColour(const Vga& vga, uint8_t entry) {
  auto level = [](uint8_t c) { return uint32_t(c * 255 + 31) / 63; };
  const uint8_t* rgb = &vga.dac[entry * 3];
  return level(rgb[0]) << 16 | level(rgb[1]) << 8 | level(rgb[2]);
}

uint32_t pixel(const RgbFrame& frame, int x, int y) { return frame.pixels[std::size_t(y) * frame.width + x]; }

// A machine whose main flow is the test.
class VgaOnMachine : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  Vga& vga = machine.vga();

  RgbFrame picture(int64_t refresh = 0) {
    platform::VgaPicture native;
    vga.render(native, refresh);
    return platform::toRgb(native);
  }
  // Gives DAC entry `entry` a colour no default palette entry has.
  void markEntry(uint8_t entry) {
    const uint8_t rgb[3] = {1, 2, 3};
    writeDac(entry, rgb, 1);
  }
};

TEST(VgaDac, KeepsTheLowSixBitsOfEachComponent) {
  struct Case {
    uint8_t written, stored;
  };
  const Case cases[] = {{0, 0}, {63, 63}, {64, 0}, {65, 1}, {0x80 | 21, 21}, {255, 63}};
  Vga vga;
  for (const Case& c : cases) {
    vga.out8(Vga::kDacWriteIndex, 7);
    for (int i = 0; i < 3; ++i) vga.out8(Vga::kDacData, c.written);
    vga.out8(Vga::kDacReadIndex, 7);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vga.in8(Vga::kDacData), c.stored) << "written " << int(c.written);
  }
}

TEST(VgaDac, IndexAdvancesAfterTheThirdComponentAndWraps) {
  Vga vga;
  vga.out8(Vga::kDacWriteIndex, 255);
  for (uint8_t v : {10, 11, 12, 20, 21, 22}) vga.out8(Vga::kDacData, v);
  EXPECT_EQ(vga.dac[255 * 3 + 2], 12);
  EXPECT_EQ(vga.dac[0], 20);
  EXPECT_EQ(vga.dac[2], 22);
  EXPECT_EQ(vga.in8(Vga::kDacWriteIndex), 1);

  // Reads run the same way: 255's triple, then entry 0's.
  vga.out8(Vga::kDacReadIndex, 255);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(vga.in8(Vga::kDacData));
  EXPECT_EQ(read, (std::vector<uint8_t>{10, 11, 12, 20, 21, 22}));
}

TEST(VgaDac, WritingAnIndexRestartsTheComponentCount) {
  Vga vga;
  const std::vector<uint8_t> before(vga.dac.begin() + 30, vga.dac.begin() + 33);
  vga.out8(Vga::kDacWriteIndex, 10);
  vga.out8(Vga::kDacData, 40);
  vga.out8(Vga::kDacData, 41);  // entry 10 is left incomplete
  vga.out8(Vga::kDacWriteIndex, 20);
  for (uint8_t v : {1, 2, 3}) vga.out8(Vga::kDacData, v);
  EXPECT_EQ(std::vector<uint8_t>(vga.dac.begin() + 30, vga.dac.begin() + 33), before);
  EXPECT_EQ(std::vector<uint8_t>(vga.dac.begin() + 60, vga.dac.begin() + 63), (std::vector<uint8_t>{1, 2, 3}));

  vga.out8(Vga::kDacReadIndex, 20);
  EXPECT_EQ(vga.in8(Vga::kDacData), 1);
  vga.out8(Vga::kDacReadIndex, 20);  // again from R
  EXPECT_EQ(vga.in8(Vga::kDacData), 1);
  EXPECT_EQ(vga.in8(Vga::kDacData), 2);
}

TEST(VgaRegisters, IndexedRegistersReadBackAndTheFlipFlopResetsOnStatusRead) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  Vga& vga = machine.vga();
  pc::out16(Vga::kCrtcIndex, 0x5A13);  // index and data in one 16-bit write
  pc::out8(Vga::kCrtcIndex, 0x13);
  EXPECT_EQ(pc::in8(Vga::kCrtcData), 0x5A);
  pc::out8(Vga::kGraphicsIndex, 0x08);
  pc::out8(Vga::kGraphicsData, 0x3C);
  EXPECT_EQ(pc::in8(Vga::kGraphicsData), 0x3C);

  // Attribute port: index, then data; a status read puts it back to expecting an index.
  pc::out8(Vga::kAttribute, 0x20 | 0x03);
  pc::in8(Vga::kInputStatus1);
  pc::out8(Vga::kAttribute, 0x20 | 0x11);
  pc::out8(Vga::kAttribute, 0x2B);
  EXPECT_EQ(vga.attribute(0x11), 0x2B);
  EXPECT_EQ(vga.attribute(0x03), 0x03);  // untouched
  EXPECT_EQ(pc::in8(Vga::kAttribute + 1), 0x2B);
}

// ---- addressing, seen through the picture --------------------------------------------------

struct Dot {
  int x, y;
  uint8_t value;
};
const Dot kDots[] = {{0, 0, 1}, {1, 0, 2}, {3, 0, 3}, {4, 0, 4}, {319, 0, 5}, {0, 1, 6}, {157, 99, 7}, {319, 199, 8}};

TEST_F(VgaOnMachine, Chain4WindowByteIsPixel) {
  setMode13h();
  for (const Dot& d : kDots) pc::vgaWrite(uint32_t(320 * d.y + d.x), d.value);
  const RgbFrame frame = picture();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  for (const Dot& d : kDots) EXPECT_EQ(pixel(frame, d.x, d.y), hostColour(vga, d.value)) << d.x << "," << d.y;
  EXPECT_EQ(pixel(frame, 2, 0), hostColour(vga, 0));
  // Byte A lives in plane A mod 4 at A with the low two bits cleared.
  EXPECT_EQ(vga.planes[1][320 * 99 + 156], 7);  // 157 = 4 * 39 + 1
}

TEST_F(VgaOnMachine, Chain4WritesHonourTheMapMask) {
  setMode13h();
  setPlaneMask(0x0D);  // plane 1 off
  pc::vgaFill(0, 9, 8);
  const RgbFrame frame = picture();
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(frame, x, 0), hostColour(vga, x % 4 == 1 ? 0 : 9)) << x;
}

TEST_F(VgaOnMachine, Mode13hBytesPast64000AreWrittenButNeverShown) {
  setMode13h();
  pc::vgaFill(64000, 15, 1536);
  EXPECT_EQ(pc::vgaRead(64000), 15);
  EXPECT_EQ(pc::vgaRead(65535), 15);
  const RgbFrame frame = picture();
  for (uint32_t p : frame.pixels) ASSERT_EQ(p, 0u);
}

TEST_F(VgaOnMachine, UnchainedPixelIsByteOfPlaneXMod4) {
  setUnchained320x400();
  const Dot tall[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {319, 399, 6}, {101, 250, 7}};
  for (const Dot& d : tall) {
    setPlaneMask(uint8_t(1 << (d.x % 4)));
    pc::vgaWrite(uint32_t(80 * d.y + d.x / 4), d.value);
  }
  const RgbFrame frame = picture();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 400);
  for (const Dot& d : tall) {
    EXPECT_EQ(pixel(frame, d.x, d.y), hostColour(vga, d.value)) << d.x << "," << d.y;
    setReadPlane(uint8_t(d.x % 4));
    EXPECT_EQ(pc::vgaRead(uint32_t(80 * d.y + d.x / 4)), d.value);
  }
  EXPECT_EQ(pixel(frame, 5, 0), hostColour(vga, 0));
}

TEST_F(VgaOnMachine, UnchainedBlockCopyReachesEveryPlaneInTheMask) {
  setUnchained320x400();
  std::vector<uint8_t> row(80);
  for (int i = 0; i < 80; ++i) row[i] = uint8_t(i + 1);
  setPlaneMask(0x05);
  pc::vgaWriteBlock(80 * 10, row.data(), row.size());
  const RgbFrame frame = picture();
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(pixel(frame, x, 10), hostColour(vga, x % 2 == 0 ? uint8_t(x / 4 + 1) : 0)) << x;
  }
}

TEST_F(VgaOnMachine, BlockWritesWrapAtTheEndOfTheWindow) {
  struct Case {
    void (*setMode)();
    uint32_t plane, at;  // where window byte 1 lands
  };
  const Case cases[] = {{&setMode13h, 1, 0}, {&setUnchained320x400, 0, 1}};
  const uint8_t bytes[4] = {7, 8, 9, 10};
  for (const Case& c : cases) {
    c.setMode();
    pc::vgaWriteBlock(65534, bytes, 4);  // 65534, 65535, then 0 and 1
    EXPECT_EQ(vga.planes[c.plane][c.at], 10);
    pc::vgaFill(65535, 3, 3);
    EXPECT_EQ(vga.planes[c.plane][c.at], 3);
  }
}

TEST_F(VgaOnMachine, Mode0DhPixelIsABitOfEachPlaneThroughTheAttributePalette) {
  setMode0Dh();
  struct Case {
    int x, y;
    uint8_t value;     // 4-bit pixel
    uint8_t dacEntry;  // where the attribute palette sends it
  };
  const Case cases[] = {{0, 0, 1, 1}, {7, 0, 7, 7}, {8, 0, 8, 16}, {9, 3, 15, 23}, {319, 199, 10, 18}};
  for (const Case& c : cases) {
    for (int p = 0; p < 4; ++p) {
      if (!(c.value >> p & 1)) continue;
      setPlaneMask(uint8_t(1 << p));
      uint32_t at = uint32_t(40 * c.y + c.x / 8);
      setReadPlane(uint8_t(p));
      pc::vgaWrite(at, uint8_t(pc::vgaRead(at) | 0x80 >> (c.x % 8)));
    }
  }
  for (const Case& c : cases) markEntry(c.dacEntry);
  const RgbFrame frame = picture();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  for (const Case& c : cases) EXPECT_EQ(pixel(frame, c.x, c.y), hostColour(vga, c.dacEntry)) << c.x << "," << c.y;
  EXPECT_EQ(pixel(frame, 1, 0), hostColour(vga, 0));
}

// The scan-out puts each clock's pixels together many at a time; every pixel must still be the
// one the adapter's rules give for it, in each layout, through a scrambled attribute palette
// (and Colour Plane Enable), from display starts that run off the end of the planes.
TEST_F(VgaOnMachine, ScanOutGivesEachPixelByTheAdaptersRules) {
  struct Case {
    const char* name;
    void (*setMode)();
    int width, height, rowStep;
    bool planar;  // eight pixels a clock, one bit of each plane; else four, a byte of each
    int addressShift;
  };
  const Case cases[] = {{"13h", &setMode13h, 320, 200, 80, false, 2},
                        {"0Dh", &setMode0Dh, 320, 200, 40, true, 0},
                        {"unchained", &setUnchained320x400, 320, 400, 80, false, 0}};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, uint8_t(seed >> 24); };
  for (const Case& c : cases) {
    c.setMode();
    for (auto& plane : vga.planes) {
      for (uint8_t& b : plane) b = next();
    }
    uint8_t palette[16];
    for (uint8_t i = 0; i < 16; ++i) {
      palette[i] = uint8_t(next() & 0x3F);
      pc::in8(Vga::kInputStatus1);
      pc::out8(Vga::kAttribute, i);
      pc::out8(Vga::kAttribute, palette[i]);
    }
    const uint8_t planeEnable = c.planar ? 0x0B : 0x0F;
    pc::in8(Vga::kInputStatus1);
    pc::out8(Vga::kAttribute, Vga::kAttrColorPlaneEnable);
    pc::out8(Vga::kAttribute, planeEnable);
    pc::out8(Vga::kAttribute, 0x20);  // the palette back to the display
    for (uint16_t start : {uint16_t(0), uint16_t(0x1235), uint16_t(0xFF7B)}) {
      pc::out8(Vga::kCrtcIndex, Vga::kCrtcStartHigh);
      pc::out8(Vga::kCrtcData, uint8_t(start >> 8));
      pc::out8(Vga::kCrtcIndex, Vga::kCrtcStartLow);
      pc::out8(Vga::kCrtcData, uint8_t(start));
      vga.latchDisplayStart();
      VgaPicture native;
      vga.render(native, 0);
      ASSERT_EQ(native.width, c.width) << c.name;
      ASSERT_EQ(native.height, c.height) << c.name;
      int wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const int perClock = c.planar ? 8 : 4;
          const uint32_t at = (uint32_t(start + y * c.rowStep + x / perClock) << c.addressShift) & 0xFFFF;
          uint8_t expected;
          if (c.planar) {
            int colour = 0;
            for (int p = 0; p < 4; ++p) colour |= (vga.planes[p][at] >> (7 - x % 8) & 1) << p;
            expected = palette[colour & planeEnable];
          } else {
            const uint8_t v = vga.planes[x % 4][at];
            expected = uint8_t((palette[v >> 4] & 0x0F) << 4 | (palette[v & 0x0F] & 0x0F));
          }
          if (native.pixels[std::size_t(y) * c.width + x] != expected && ++wrong <= 3) {
            ADD_FAILURE() << c.name << " from " << start << " at " << x << "," << y;
          }
        }
      }
      EXPECT_EQ(wrong, 0) << c.name << " from " << start;
    }
  }
}

TEST_F(VgaOnMachine, PelMaskSelectsTheDacEntriesSeen) {
  setMode13h();
  pc::vgaWrite(0, 0x1F);
  pc::out8(Vga::kPelMask, 0x0F);
  EXPECT_EQ(pixel(picture(), 0, 0), hostColour(vga, 0x0F));
}

TEST_F(VgaOnMachine, LatchedWriteModeCopiesAllFourPlanes) {
  setUnchained320x400();
  for (int p = 0; p < 4; ++p) {
    setPlaneMask(uint8_t(1 << p));
    pc::vgaWrite(0, uint8_t(10 + p));
  }
  setPlaneMask(0x0F);
  pc::out8(Vga::kGraphicsIndex, Vga::kGfxMode);
  pc::out8(Vga::kGraphicsData, 0x41);  // write mode 1
  pc::vgaRead(0);
  pc::vgaWrite(80, 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.planes[p][80], 10 + p);
}

// Each register that shapes where a byte goes, changed alone from the unchained state (plane 0
// written and read directly): the next access follows it, whether it leads to another direct
// route or to the full pipeline. The cases run in turn on one adapter, so a register that failed
// to update the routes would leave the previous case's in place.
TEST_F(VgaOnMachine, EveryRouteRegisterTakesEffectOnTheNextAccess) {
  struct Case {
    const char* what;
    uint16_t indexPort;
    uint8_t index, value, restore;
    uint8_t read;                   // what the read before the write gives
    std::array<uint8_t, 4> planes;  // the four planes at the offset after the write
  };
  constexpr uint16_t kSeq = Vga::kSequencerIndex, kGfx = Vga::kGraphicsIndex;
  constexpr uint32_t kOffset = 0x102;
  constexpr uint8_t kValue = 0x3B;
  const Case cases[] = {
      {"as set up", kSeq, Vga::kSeqMapMask, 0x01, 0x01, 0xA0, {kValue, 0xA1, 0xA2, 0xA3}},
      {"write mode 2", kGfx, Vga::kGfxMode, 0x42, 0x40, 0xA0, {0xFF, 0xA1, 0xA2, 0xA3}},
      {"map mask", kSeq, Vga::kSeqMapMask, 0x04, 0x01, 0xA0, {0xA0, 0xA1, kValue, 0xA3}},
      {"map mask, two planes", kSeq, Vga::kSeqMapMask, 0x0A, 0x01, 0xA0, {0xA0, kValue, 0xA2, kValue}},
      {"read map select", kGfx, Vga::kGfxReadMapSelect, 0x03, 0x00, 0xA3, {kValue, 0xA1, 0xA2, 0xA3}},
      // Chain-4: the offset picks plane 2 at 0x100, outside the map mask.
      {"memory mode", kSeq, Vga::kSeqMemoryMode, 0x0E, 0x06, 0xA2, {0xA0, 0xA1, 0xA2, 0xA3}},
      // Colour compare against 0 with every plane counting: set where no plane has a bit.
      {"read mode 1", kGfx, Vga::kGfxMode, 0x48, 0x40, uint8_t(~0xA3), {kValue, 0xA1, 0xA2, 0xA3}},
      {"set/reset enable", kGfx, Vga::kGfxEnableSetReset, 0x01, 0x00, 0xA0, {0x00, 0xA1, 0xA2, 0xA3}},
      {"rotate", kGfx, Vga::kGfxDataRotate, 0x04, 0x00, 0xA0, {0xB3, 0xA1, 0xA2, 0xA3}},
      {"xor with the latches", kGfx, Vga::kGfxDataRotate, 0x18, 0x00, 0xA0, {kValue ^ 0xA0, 0xA1, 0xA2, 0xA3}},
      {"bit mask", kGfx, Vga::kGfxBitMask, 0x0F, 0xFF, 0xA0, {0xAB, 0xA1, 0xA2, 0xA3}},
  };
  // The same read and write made one by one, inside a window a drawing loop holds, and there as
  // a write under a condition: one that holds writes as the plain write does, one that fails
  // leaves every plane as it was.
  enum Way { kOneByOne, kInWindow, kWhereTrue, kWhereFalse };
  for (const Way way : {kOneByOne, kInWindow, kWhereTrue, kWhereFalse}) {
    setUnchained320x400();
    setPlaneMask(0x01);
    for (const Case& c : cases) {
      for (int p = 0; p < 4; ++p) vga.planes[p].fill(uint8_t(0xA0 + p));
      pc::out8(c.indexPort, c.index);
      pc::out8(uint16_t(c.indexPort + 1), c.value);
      uint8_t read = 0;
      if (way == kOneByOne) {
        read = pc::vgaRead(kOffset);
        pc::vgaWrite(kOffset, kValue);
      } else {
        pc::withVgaWindow([&](auto& window) {
          read = window.read(kOffset);
          if (way == kInWindow) window.write(kOffset, kValue);
          else window.writeIf(way == kWhereTrue, kOffset, kValue);
        });
      }
      const char* how[] = {"one by one", "in a window", "where a condition holds", "where it fails"};
      const std::array<uint8_t, 4> untouched = {0xA0, 0xA1, 0xA2, 0xA3};
      const std::array<uint8_t, 4>& planes = way == kWhereFalse ? untouched : c.planes;
      EXPECT_EQ(read, c.read) << c.what << ", " << how[way];
      for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.planes[p][kOffset], planes[p]) << c.what << ", " << how[way] << ", plane " << p;
      pc::out8(uint16_t(c.indexPort + 1), c.restore);
    }
  }
}

// The latches hold the four planes as the last read saw them, whatever plain writes came after
// it: to the byte it read, or to the same offset of another plane. Write mode 1 then copies
// them out. Each case runs with its accesses one by one, in a window, and with the read before
// the window that makes the writes.
TEST_F(VgaOnMachine, LatchesHoldWhatTheLastReadSaw) {
  struct Case {
    const char* what;
    bool chained;
    uint8_t readMap, mapMask;
    uint32_t readAt;
    std::vector<uint32_t> writes;  // offsets written after the read
  };
  const Case cases[] = {
      {"one plane, its byte rewritten", false, 0, 0x01, 0x204, {0x204}},
      {"read in plane 1, plane 0 written there", false, 1, 0x01, 0x204, {0x204, 0x205}},
      {"read in plane 2, plane 0 written elsewhere", false, 2, 0x01, 0x204, {0x203, 0x205}},
      {"chain-4, the byte read rewritten", true, 0, 0x0F, 0x205, {0x205}},
      {"chain-4, the rest of its group written", true, 0, 0x0F, 0x205, {0x204, 0x206, 0x207}},
  };
  constexpr uint8_t kWritten = 0x3B;
  constexpr uint32_t kCopy = 0x400;
  enum Way { kOneByOne, kInWindow, kReadBeforeWindow };
  for (const Case& c : cases) {
    for (const Way way : {kOneByOne, kInWindow, kReadBeforeWindow}) {
      if (c.chained) {
        setMode13h();
      } else {
        setUnchained320x400();
      }
      for (int p = 0; p < 4; ++p) vga.planes[p].fill(uint8_t(0xA0 + p));
      setReadPlane(c.readMap);
      setPlaneMask(c.mapMask);
      const uint8_t expectedRead = uint8_t(0xA0 + (c.chained ? c.readAt & 3 : c.readMap));
      uint8_t read = 0;
      switch (way) {
        case kOneByOne:
          read = pc::vgaRead(c.readAt);
          for (uint32_t at : c.writes) pc::vgaWrite(at, kWritten);
          break;
        case kInWindow:
          pc::withVgaWindow([&](auto& window) {
            read = window.read(c.readAt);
            for (uint32_t at : c.writes) window.write(at, kWritten);
          });
          break;
        case kReadBeforeWindow:
          read = pc::vgaRead(c.readAt);
          setReadPlane(0);  // now the window reads and writes plane 0 alike
          pc::withVgaWindow([&](auto& window) {
            for (uint32_t at : c.writes) window.write(at, kWritten);
          });
          break;
      }
      const std::string what = std::string(c.what) + (way == kOneByOne ? ", one by one" : way == kInWindow ? ", in a window" : ", read before the window");
      EXPECT_EQ(read, expectedRead) << what;
      ASSERT_EQ(vga.planes[c.chained ? c.writes[0] & 3 : 0][c.chained ? c.writes[0] & ~3u : c.writes[0]], kWritten) << what;
      // Write mode 1: each plane the write reaches gets its latch.
      pc::out8(Vga::kGraphicsIndex, Vga::kGfxMode);
      pc::out8(Vga::kGraphicsData, uint8_t(vga.graphics(Vga::kGfxMode) | 0x01));
      setPlaneMask(0x0F);
      for (uint32_t k = 0; k < (c.chained ? 4u : 1u); ++k) pc::vgaWrite(kCopy + k, 0);
      for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.planes[p][kCopy], 0xA0 + p) << what << ", plane " << p;
    }
  }
}

// From the unchained 320x400 picture, each register the layout depends on, changed alone, makes
// it another layout, and putting it back gives X400 again: each change is reported.
TEST_F(VgaOnMachine, LayoutFollowsEveryRegisterItDependsOn) {
  struct Case {
    uint16_t indexPort;
    uint8_t index, value;
  };
  constexpr uint16_t kSeq = Vga::kSequencerIndex, kGfx = Vga::kGraphicsIndex, kCrtc = Vga::kCrtcIndex;
  const Case cases[] = {
      {kSeq, Vga::kSeqMemoryMode, 0x0E},          {kGfx, Vga::kGfxMode, 0x00},
      {kGfx, Vga::kGfxMiscellaneous, 0x04},       {kCrtc, Vga::kCrtcHorizontalDisplayEnd, 0x3F},
      {kCrtc, Vga::kCrtcOverflow, 0x1D},          {kCrtc, Vga::kCrtcMaxScanLine, 0x41},
      {kCrtc, Vga::kCrtcVerticalDisplayEnd, 0x5F}, {kCrtc, Vga::kCrtcUnderline, 0x40},
      {kCrtc, Vga::kCrtcModeControl, 0xA3},
  };
  setUnchained320x400();
  pc::out8(kCrtc, Vga::kCrtcVerticalRetraceEnd);
  pc::out8(kCrtc + 1, uint8_t(vga.crtc(Vga::kCrtcVerticalRetraceEnd) & 0x7F));  // unprotect CR00-CR07
  std::vector<Vga::Layout> changes;
  vga.onLayoutChange = [&](Vga::Layout l) { changes.push_back(l); };
  for (const Case& c : cases) {
    changes.clear();
    const uint8_t before = c.indexPort == kSeq ? vga.sequencer(c.index)
                           : c.indexPort == kGfx ? vga.graphics(c.index)
                                                 : vga.crtc(c.index);
    pc::out8(c.indexPort, c.index);
    pc::out8(uint16_t(c.indexPort + 1), c.value);
    pc::out8(uint16_t(c.indexPort + 1), before);
    EXPECT_EQ(changes, (std::vector{Vga::Layout::Other, Vga::Layout::Unchained400}))
        << std::hex << c.indexPort << " " << int(c.index);
  }
}

// ---- display start -------------------------------------------------------------------------

TEST_F(VgaOnMachine, DisplayStartTakesEffectAtTheNextRetrace) {
  setUnchained320x400();
  setPlaneMask(0x01);
  pc::vgaWrite(80 * 5, 4);  // pixel (0, 5)
  setDisplayStart(80 * 5);
  EXPECT_EQ(pixel(picture(), 0, 0), hostColour(vga, 0)) << "seen before the retrace";
  EXPECT_EQ(pixel(picture(), 0, 5), hostColour(vga, 4));
  waitVerticalRetrace();
  EXPECT_EQ(pixel(picture(), 0, 0), hostColour(vga, 4));
}

TEST_F(VgaOnMachine, RowsPastTheEndOfThePlanesWrapToTheirStart) {
  // Row 1 starts 20 character clocks before the end of the planes: its clock 20 reads offset 0.
  struct Case {
    bool chained;
    uint16_t start;           // display start: row 1 at 20 clocks before the end
    int xBefore, xAfter;      // the pixels of plane 3 at the last offset and of plane 0 at 0
    uint32_t lastOffset;
  };
  const Case cases[] = {{false, 65536 - 80 - 20, 79, 80, 65535}, {true, 16384 - 80 - 20, 79, 80, 65532}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chained ? "chain-4" : "unchained");
    if (c.chained) setMode13h();
    else setUnchained320x400();
    vga.planes[3][c.lastOffset] = 5;
    vga.planes[0][0] = 6;
    vga.planes[0][uint32_t(c.start) << (c.chained ? 2 : 0)] = 7;  // row 0, which does not wrap
    setDisplayStart(c.start);
    vga.latchDisplayStart();
    const RgbFrame frame = picture();
    EXPECT_EQ(pixel(frame, c.xBefore, 1), hostColour(vga, 5));
    EXPECT_EQ(pixel(frame, c.xAfter, 1), hostColour(vga, 6));
    EXPECT_EQ(pixel(frame, 0, 0), hostColour(vga, 7));
  }
}

TEST_F(VgaOnMachine, Mode0DhSecondPageStartsAt8000) {
  setMode0Dh();
  setPlaneMask(0x0F);
  pc::vgaWrite(8000 + 40 * 2 + 1, 0x80);  // page 1, pixel (8, 2), value 15
  setDisplayStart(8000);
  vga.latchDisplayStart();
  const RgbFrame frame = picture();
  EXPECT_EQ(pixel(frame, 8, 2), hostColour(vga, 23));
  EXPECT_EQ(pixel(frame, 9, 2), hostColour(vga, 0));
}

// ---- modes and layouts ---------------------------------------------------------------------

TEST_F(VgaOnMachine, BiosModesGiveTheirLayoutAndPicture) {
  struct Case {
    uint8_t mode;
    Vga::Layout layout;
    int width, height;
  };
  const Case cases[] = {{0x13, Vga::Layout::Chain4, 320, 200},
                        {0x0D, Vga::Layout::Planar16, 320, 200},
                        {0x03, Vga::Layout::Text, 720, 400}};
  std::vector<Vga::Layout> changes;
  vga.onLayoutChange = [&](Vga::Layout l) { changes.push_back(l); };
  for (const Case& c : cases) {
    pc::biosSetVideoMode(c.mode);
    EXPECT_EQ(vga.layout(), c.layout) << int(c.mode);
    const RgbFrame frame = picture();
    EXPECT_EQ(frame.width, c.width);
    EXPECT_EQ(frame.height, c.height);
  }
  EXPECT_TRUE(changes.empty()) << "mode sets do not report layout changes";
  EXPECT_FALSE(vga.setBiosMode(0x12));
  EXPECT_EQ(vga.layout(), Vga::Layout::Text);
}

TEST_F(VgaOnMachine, UnchainedRecipeGivesX400AndReportsIt) {
  setMode13h();
  std::vector<Vga::Layout> changes;
  auto machineHandler = vga.onLayoutChange;
  vga.onLayoutChange = [&](Vga::Layout l) {
    changes.push_back(l);
    machineHandler(l);
  };
  setUnchained320x400();
  EXPECT_EQ(vga.layout(), Vga::Layout::Unchained400);
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), Vga::Layout::Unchained400);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), Vga::Layout::Unchained400), 1);
  // The recipe cleared the chain-4 picture.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.planes[p][1000], 0);
}

TEST_F(VgaOnMachine, ModeSetsLoadTheirDefaultPalettes) {
  setMode13h();
  EXPECT_EQ(hostColour(vga, 0), 0x000000u);
  EXPECT_EQ(hostColour(vga, 6), 0xAA5500u);
  EXPECT_EQ(hostColour(vga, 15), 0xFFFFFFu);
  EXPECT_EQ(hostColour(vga, 31), 0xFFFFFFu);  // the grey ramp's top
  EXPECT_EQ(hostColour(vga, 32), 0x0000FFu);  // the first hue ring starts at blue
  EXPECT_EQ(hostColour(vga, 40), 0xFF0000u);
  setTextMode();
  EXPECT_EQ(hostColour(vga, vga.attribute(6)), 0xAA5500u);
  EXPECT_EQ(hostColour(vga, vga.attribute(9)), 0x5555FFu);
  setMode0Dh();
  EXPECT_EQ(hostColour(vga, 6), 0xAA5500u);
  EXPECT_EQ(hostColour(vga, 20), 0xFF5555u);
}

// ---- text ----------------------------------------------------------------------------------

TEST_F(VgaOnMachine, TextCellShowsItsGlyphInAttributeColours) {
  setTextMode();
  struct Case {
    int row, column;
    uint8_t ch, attribute;
  };
  // 'A' yellow on blue; a horizontal line (C4h) and a block (DBh) whose ninth column continues;
  // a shade (B1h), outside the line-drawing range, whose ninth column stays background.
  const Case cases[] = {{2, 3, 'A', 0x1E}, {5, 10, 0xC4, 0x07}, {5, 11, 0xDB, 0x4F}, {24, 79, 0xB1, 0x70}};
  for (const Case& c : cases) {
    uint32_t at = uint32_t(c.row * 80 + c.column) * 2;
    pc::vgaWrite(at, c.ch);
    pc::vgaWrite(at + 1, c.attribute);
  }
  const RgbFrame frame = picture();
  for (const Case& c : cases) {
    const uint32_t fg = hostColour(vga, vga.attribute(c.attribute & 0x0F));
    const uint32_t bg = hostColour(vga, vga.attribute(c.attribute >> 4 & 0x07));
    const platform::Glyph& glyph = platform::kTextFont[c.ch];
    const bool extends = c.ch >= 0xC0 && c.ch <= 0xDF;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        bool on = x < 8 ? glyph[y] >> (7 - x) & 1 : extends && (glyph[y] & 1);
        ASSERT_EQ(pixel(frame, c.column * 9 + x, c.row * 16 + y), on ? fg : bg)
            << "char " << int(c.ch) << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(VgaOnMachine, TextCursorBlinksOnScanLines13And14) {
  setTextMode();
  pc::dosPrintString("ab$");
  // The cursor now stands in row 0, column 2 over a blank with attribute 07h.
  const uint32_t grey = hostColour(vga, vga.attribute(7));
  const uint32_t black = hostColour(vga, 0);
  struct Case {
    int64_t refresh;
    bool visible;
  };
  const Case cases[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}};
  for (const Case& c : cases) {
    const RgbFrame frame = picture(c.refresh);
    for (int y = 0; y < 16; ++y) {
      bool cursorLine = c.visible && (y == 13 || y == 14);
      for (int x = 0; x < 9; ++x) ASSERT_EQ(pixel(frame, 18 + x, y), cursorLine ? grey : black) << c.refresh << ":" << y;
    }
  }
}

}  // namespace

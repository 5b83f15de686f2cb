#include "video/screen.h"

#include "platform/pc/pc.h"

namespace {

using vgaPort::kGraphicsIndex;
using vgaPort::kSequencerIndex;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kInputStatus1 = 0x3DA;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint8_t kRetraceBit = 0x08;

uint8_t readIndexed(uint16_t indexPort, uint8_t reg) {
  pc::out8(indexPort, reg);
  return pc::in8(uint16_t(indexPort + 1));
}

// OUT DX, AX: the index in the low byte, the value in the high one.
void writeIndexed(uint16_t indexPort, uint8_t reg, uint8_t value) { pc::out16(indexPort, uint16_t(reg | value << 8)); }

}  // namespace

void setTextMode() { pc::biosSetVideoMode(0x03); }
void setMode13h() { pc::biosSetVideoMode(0x13); }
void setMode0Dh() { pc::biosSetVideoMode(0x0D); }

// Mode 13h with chain-4 and doubleword addressing switched off: every byte of every plane is
// reachable, and each of the 400 lines shows its own row.
void setUnchained320x400() {
  setMode13h();
  writeIndexed(kGraphicsIndex, 0x05, uint8_t(readIndexed(kGraphicsIndex, 0x05) & ~0x10));  // no odd/even
  writeIndexed(kGraphicsIndex, 0x06, uint8_t(readIndexed(kGraphicsIndex, 0x06) & ~0x02));  // no chain
  writeIndexed(kSequencerIndex, 0x04, uint8_t((readIndexed(kSequencerIndex, 0x04) & ~0x08) | 0x04));  // no chain-4
  pc::vgaFill(0, 0, kScreenBytes);  // chain-4 content would look scrambled now
  writeIndexed(kCrtcIndex, 0x09, uint8_t(readIndexed(kCrtcIndex, 0x09) & 0x70));  // one line per row
  writeIndexed(kCrtcIndex, 0x14, uint8_t(readIndexed(kCrtcIndex, 0x14) & ~0x40));  // no doubleword
  writeIndexed(kCrtcIndex, 0x17, uint8_t(readIndexed(kCrtcIndex, 0x17) | 0x40));   // byte mode
}


// The interrupt must not see the two halves of a new start address apart.
void setDisplayStart(uint16_t address) {
  pc::cli();
  writeIndexed(kCrtcIndex, 0x0C, uint8_t(address >> 8));
  writeIndexed(kCrtcIndex, 0x0D, uint8_t(address));
  pc::sti();
}

void waitVerticalRetrace() {
  while (pc::in8(kInputStatus1) & kRetraceBit) {
  }
  while (!(pc::in8(kInputStatus1) & kRetraceBit)) {
  }
}

void writeDac(uint8_t first, const uint8_t* values, int count) {
  pc::out8(kDacWriteIndex, first);
  for (int i = 0; i < count * 3; ++i) pc::out8(kDacData, values[i]);
}

void readDac(uint8_t first, uint8_t* values, int count) {
  pc::out8(kDacReadIndex, first);
  for (int i = 0; i < count * 3; ++i) values[i] = pc::in8(kDacData);
}

void loadPalette(const Palette& palette) { writeDac(0, palette.data(), 256); }

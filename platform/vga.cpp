// Placeholder adapter: enough to link; the register model replaces it.
#include "platform/vga.h"

namespace platform {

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
uint8_t Vga::in8(uint16_t) { return 0xFF; }
void Vga::out8(uint16_t, uint8_t) {}
// The low two bits choose the plane and the rest, within 64 KB, the address in it: offset 1235h is
// plane 1, address 1234h. cpuWrite uses the same mapping.
uint8_t Vga::cpuRead(uint32_t offset) { return planes[offset & 3][offset & 0xFFFC]; }
void Vga::cpuWrite(uint32_t offset, uint8_t value) { planes[offset & 3][offset & 0xFFFC] = value; }
void Vga::cpuWriteBlock(uint32_t offset, const uint8_t* bytes, std::size_t count) {
  // Wraps within 64 KB: the byte after FFFFh goes to 0.
  for (std::size_t i = 0; i < count; ++i) cpuWrite(uint32_t(offset + i) & 0xFFFF, bytes[i]);
}
void Vga::cpuFill(uint32_t offset, uint8_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) cpuWrite(uint32_t(offset + i) & 0xFFFF, value);
}
// Accepts any mode and leaves the planes as they are; layout() treats whatever is neither 3 nor
// 13h as Planar16.
bool Vga::setBiosMode(uint8_t mode) {
  biosMode_ = mode;
  return true;
}
Vga::Layout Vga::layout() const { return biosMode_ == 3 ? Layout::Text : biosMode_ == 0x13 ? Layout::Chain4 : Layout::Planar16; }
void Vga::latchDisplayStart() {}
// Gives a black 320×200 picture whatever the mode or the planes hold.
void Vga::render(RgbFrame& out, int64_t) const {
  out.width = 320;
  out.height = 200;
  out.pixels.assign(320 * 200, 0);
}

}  // namespace platform

// The VGA operations all drawing goes through: BIOS mode sets, the unchained 320x400 recipe,
// plane selection, display start, the retrace wait and the DAC.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/pc.h"

// The 320 x 200 screen of modes 13h and 0Dh, and its bytes at one per pixel (mode 13h).
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr uint32_t kScreenBytes = uint32_t(kScreenWidth) * kScreenHeight;

// 256 entries of R, G, B, each a 6-bit DAC level 0..63.
using Palette = std::array<uint8_t, 768>;

void setTextMode();
void setMode13h();
void setMode0Dh();
void setUnchained320x400();
namespace vgaPort {
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kGraphicsIndex = 0x3CE;
}  // namespace vgaPort
// Sequencer Map Mask (2) and graphics controller Read Map Select (4), each one word to the
// register's index port. Inline: the glow dots switch planes between blob columns.
inline void setPlaneMask(uint8_t mask) { pc::out16(vgaPort::kSequencerIndex, uint16_t(0x02 | mask << 8)); }
inline void setReadPlane(uint8_t plane) { pc::out16(vgaPort::kGraphicsIndex, uint16_t(0x04 | plane << 8)); }
void setDisplayStart(uint16_t address);
void waitVerticalRetrace();
// `count` entries from `first` on: R, G, B of each.
void writeDac(uint8_t first, const uint8_t* values, int count);
void readDac(uint8_t first, uint8_t* values, int count);
void loadPalette(const Palette& palette);

/*
 * Logs port accesses by offset from the base and later turns the raw log back into register
 * operations or memory pokes. Byte writes also update the selected voice and register, logged or
 * not, because a 16-bit read needs both to answer with a position. Clearing the log leaves that
 * selection in place.
 */
#include "tests/support/recording_card.h"

#include <cstdio>

namespace testing_support {

namespace {
constexpr uint16_t kMix = 0x000, kIrq = 0x006, kVoice = 0x102, kRegister = 0x103, kLow = 0x104, kHigh = 0x105,
                   kDram = 0x107;

std::string hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}
}  // namespace

uint8_t RecordingCard::in8(uint16_t port) {
  uint16_t offset = uint16_t(port - base_);
  if (recording) log.push_back({false, 8, offset, 0});
  return 0;
}

void RecordingCard::out8(uint16_t port, uint8_t value) {
  uint16_t offset = uint16_t(port - base_);
  // Keeps the voice within the 32 entries of position.
  if (offset == kVoice) voice_ = value & 31;
  if (offset == kRegister) reg_ = value;
  if (recording) log.push_back({true, 8, offset, value});
}

uint16_t RecordingCard::in16(uint16_t port) {
  uint16_t offset = uint16_t(port - base_);
  uint16_t value = 0;
  uint32_t address = position[voice_];
  // Position 0x12345 reads as 0x246 here and as 0x8A00 below, with a zero fraction.
  if (offset == kLow && reg_ == 0x8A) value = uint16_t((address >> 7) & 0x1FFF);
  if (offset == kLow && reg_ == 0x8B) value = uint16_t((address & 0x7F) << 9);
  if (recording) log.push_back({false, 16, offset, value});
  return value;
}

void RecordingCard::out16(uint16_t port, uint16_t value) {
  if (recording) log.push_back({true, 16, uint16_t(port - base_), value});
}

std::vector<std::string> RecordingCard::operations() const {
  std::vector<std::string> ops;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const Access& a = log[i];
    const Access* next = i + 1 < log.size() ? &log[i + 1] : nullptr;
    if (a.write && a.offset == kVoice) {
      ops.push_back("voice " + std::to_string(a.value));
    } else if (a.write && a.offset == kRegister && next) {
      // A select is joined with the access right after it to make one operation.
      std::string r = hex(a.value, 2);
      if (next->write && next->offset == kHigh && next->width == 8) {
        ops.push_back("w8 " + r + "=" + hex(next->value, 2));
      } else if (next->write && next->offset == kLow && next->width == 16) {
        ops.push_back("w16 " + r + "=" + hex(next->value, 4));
      } else if (!next->write && next->offset == kHigh) {
        ops.push_back("r8 " + r);
      } else if (!next->write && next->offset == kLow) {
        ops.push_back("r16 " + r);
      } else {
        ops.push_back("select " + r);
        // The next access does not belong to this select, so it gets its own turn.
        continue;
      }
      // Skips the data access just joined to the select.
      ++i;
    } else if (!a.write && a.offset == kMix) {
      std::size_t n = 0;
      while (i + n < log.size() && !log[i + n].write && log[i + n].offset == kMix) ++n;
      // Six reads in a row make one settle: 14 give two, and then two single "in 000" lines.
      for (std::size_t s = 0; s < n / 6; ++s) ops.push_back("settle");
      for (std::size_t s = 0; s < n % 6; ++s) ops.push_back("in 000");
      // Less one, since the loop's own step moves past the last read.
      i += n - 1;
    } else if (a.write && a.offset == kMix) {
      ops.push_back("mix " + std::to_string(a.value));
    } else if (!a.write && a.offset == kIrq) {
      ops.push_back("irq");
    } else if (a.write && a.offset == kDram) {
      ops.push_back("dram=" + hex(a.value, 2));
    } else {
      ops.push_back(std::string(a.write ? "out" : "in") + std::to_string(a.width) + " " + hex(a.offset, 3));
    }
  }
  // A poke is "w16 43=lo", "w8 44=hi", "dram=b": fold it into one line.
  std::vector<std::string> folded;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (i + 2 < ops.size() && ops[i].rfind("w16 43=", 0) == 0 && ops[i + 1].rfind("w8 44=", 0) == 0 &&
        ops[i + 2].rfind("dram=", 0) == 0) {
      // Bank 01, low word 2345 and byte AB fold to "poke 12345=AB"; substr(7) on the bank drops
      // its upper digit, leaving a 20-bit address.
      folded.push_back("poke " + ops[i + 1].substr(7) + ops[i].substr(7) + "=" + ops[i + 2].substr(5));
      i += 2;
    } else {
      folded.push_back(ops[i]);
    }
  }
  return folded;
}

// Works from the raw log and keeps write order, repeats included. The address halves hold until
// rewritten, so data writes in a row land on one address.
std::vector<std::pair<uint32_t, uint8_t>> RecordingCard::pokes() const {
  std::vector<std::pair<uint32_t, uint8_t>> result;
  uint32_t low = 0, high = 0;
  uint8_t reg = 0;
  for (const Access& a : log) {
    if (!a.write) continue;
    if (a.offset == kRegister) reg = uint8_t(a.value);
    if (a.offset == kLow && a.width == 16 && reg == 0x43) low = a.value;
    if (a.offset == kHigh && a.width == 8 && reg == 0x44) high = a.value & 0x0F;
    if (a.offset == kDram) result.push_back({high << 16 | low, uint8_t(a.value)});
  }
  return result;
}

}  // namespace testing_support

/*
 * Builds a module in memory from the fields and cells a test sets. Cells are only queued by set
 * and setRaw; bytes lays them over zeroed patterns in the order they were queued, so a later cell
 * at the same place wins. Each must lie inside the patterns and channels written.
 */
#include "tests/support/mod_writer.h"

namespace testing_support {

std::array<uint8_t, 4> encodeCell(const ModCell& c) {
  // Sample 0x1F, period 0x1AC, command 0xC, param 0x40 become 11 AC FC 40: the sample number is
  // split across bytes 0 and 2.
  return {uint8_t((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)), uint8_t(c.period),
          uint8_t((c.sample & 0x0F) << 4 | (c.command & 0x0F)), c.param};
}

void ModFile::set(int pattern, int row, int channel, ModCell cell) { setRaw(pattern, row, channel, encodeCell(cell)); }

void ModFile::setRaw(int pattern, int row, int channel, std::array<uint8_t, 4> bytes) {
  cells_.push_back({{pattern, row, channel}, bytes});
}

std::vector<uint8_t> ModFile::bytes() const {
  bool fifteen = signature.empty();
  int sampleCount = fifteen ? 15 : 31;
  std::vector<uint8_t> out(20, 0);
  const char title[] = "test module";
  for (std::size_t i = 0; i + 1 < sizeof title; ++i) out[i] = uint8_t(title[i]);
  auto put16 = [&](uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
  };
  for (int i = 0; i < sampleCount; ++i) {
    const ModSample& s = samples[std::size_t(i)];
    for (int n = 0; n < 22; ++n) out.push_back(0);
    put16(s.words);
    out.push_back(s.finetune);
    out.push_back(s.volume);
    put16(s.loopStart);
    put16(s.loopLength);
  }
  out.push_back(songLength);
  out.push_back(restartPosition);
  out.insert(out.end(), orders.begin(), orders.end());
  if (!fifteen) out.insert(out.end(), signature.begin(), signature.end());

  std::size_t patternStart = out.size();
  std::size_t patternBytes = std::size_t(channels) * 256;
  out.resize(patternStart + patternBytes * std::size_t(patterns), 0);
  for (const auto& [where, b] : cells_) {
    // With 4 channels, pattern 1, row 2, channel 3 lands 1024 + 11 * 4 = 1068 bytes in.
    std::size_t at = patternStart + patternBytes * std::size_t(where[0]) + std::size_t(where[1] * channels + where[2]) * 4;
    for (int n = 0; n < 4; ++n) out[at + std::size_t(n)] = b[std::size_t(n)];
  }
  for (int i = 0; i < sampleCount; ++i) {
    const ModSample& s = samples[std::size_t(i)];
    std::size_t bytes = 2u * s.words;
    for (std::size_t n = 0; n < bytes; ++n) {
      // Data shorter than the length field is topped up with the filler, which wraps at 256.
      out.push_back(n < s.data.size() ? s.data[n] : uint8_t((i + 1) * 16 + n));
    }
  }
  // Clamped, so cutting more than there is leaves an empty file.
  out.resize(out.size() - std::min(truncate, out.size()));
  return out;
}

}  // namespace testing_support

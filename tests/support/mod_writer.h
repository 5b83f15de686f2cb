// Writes small MOD files for the player's tests: a few samples, a few rows, the rest zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct ModSample {
  uint16_t words = 0;  // length field, in 16-bit words
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loopStart = 0;   // as stored: words (31-sample layout) or bytes (15-sample layout)
  uint16_t loopLength = 1;  // as stored
  std::vector<uint8_t> data;  // 2 × words bytes; left empty: byte i is (sample number × 16 + i)

  ModSample& tune(uint8_t f) { return finetune = f, *this; }
  ModSample& vol(uint8_t v) { return volume = v, *this; }
  ModSample& loop(uint16_t start, uint16_t length) { return loopStart = start, loopLength = length, *this; }
};

inline ModSample sample(uint16_t words) {
  ModSample s;
  s.words = words;
  return s;
}

struct ModCell {
  uint8_t sample = 0;
  uint16_t period = 0;
  uint8_t command = 0;
  uint8_t param = 0;
};

struct ModFile {
  std::string signature = "M.K.";  // empty: the 15-sample layout without one
  int channels = 4;
  uint8_t songLength = 1;
  uint8_t restartPosition = 0;
  std::array<uint8_t, 128> orders{};
  int patterns = 1;  // how many are written (the loader takes the order table's highest + 1)
  std::vector<ModSample> samples = std::vector<ModSample>(31);
  // Bytes cut off the end of the file, to make it shorter than its header says.
  std::size_t truncate = 0;

  void set(int pattern, int row, int channel, ModCell cell);
  // The four bytes as they stand in the file.
  void setRaw(int pattern, int row, int channel, std::array<uint8_t, 4> bytes);
  std::vector<uint8_t> bytes() const;

 private:
  std::vector<std::pair<std::array<int, 3>, std::array<uint8_t, 4>>> cells_;
};

// The four bytes of a cell as the file holds them.
std::array<uint8_t, 4> encodeCell(const ModCell& cell);

}  // namespace testing_support

// The 31-sample tracker module as the composer builds it, and its byte layout on disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr int RowsPerPattern = 64;
constexpr int SampleSlots = 31;
constexpr int OrderSlots = 128;
constexpr int HeaderSize = 1084;
constexpr int NoteCount = 36;         // three octaves, C-1 to B-3
constexpr int MaxSampleBytes = 65534;  // lengths are held in 16 bits of bytes by the player

// One pattern cell: sample 0 = none, period 0 = no note.
struct Cell {
  uint8_t sample = 0;
  uint16_t period = 0;
  uint8_t command = 0;
  uint8_t param = 0;
  bool operator==(const Cell&) const = default;
  bool hasEffect() const { return command != 0 || param != 0; }
};

struct Sample {
  std::string name;
  std::vector<int8_t> data;  // even length
  uint8_t volume = 64;
  uint8_t finetune = 0;
  uint32_t loopStart = 0;   // bytes, even
  uint32_t loopLength = 0;  // bytes, even; 0 = plays once
};

struct Pattern {
  std::vector<Cell> cells;  // RowsPerPattern rows of `channels` cells
  bool operator==(const Pattern&) const = default;
};

struct Module {
  std::string title;
  int channels = 4;
  std::vector<Sample> samples;  // at most SampleSlots; sample number = index + 1
  std::vector<uint8_t> orders;  // song length = orders.size()
  uint8_t restart = 0;
  std::vector<Pattern> patterns;

  Pattern emptyPattern() const { return Pattern{std::vector<Cell>(RowsPerPattern * channels)}; }
  Cell& cell(int pattern, int row, int channel) {
    return patterns.at(pattern).cells.at(row * channels + channel);
  }
  const Cell& cell(int pattern, int row, int channel) const {
    return patterns.at(pattern).cells.at(row * channels + channel);
  }
};

// Amiga period of note 0..35 at finetune 0 (C-1 = 856 ... B-3 = 113).
uint16_t periodOfNote(int note);
// Note index of an exact finetune-0 period, or -1.
int noteOfPeriod(uint16_t period);
// "C-1" style name of a note index.
std::string noteName(int note);

// The signature for 4, 6 or 8 channels ("M.K.", "6CHN", "8CHN"); throws for other counts.
std::string signatureFor(int channels);

// Serialises the module; throws std::runtime_error when it cannot be written faithfully.
std::vector<uint8_t> writeMod(const Module& module);

// Reads a 31-sample module with one of the signatures M.K., FLT4, 6CHN, 8CHN, OCTA.
// Every offset is checked against the file size; a malformed file throws std::runtime_error.
Module readMod(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace music

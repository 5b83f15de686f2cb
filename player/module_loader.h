// The module file: the order table and patterns into DOS memory, the samples into card
// memory, and the per-sample tables the replay reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

constexpr int kSampleCount = 31;
constexpr int kOrderCount = 128;
constexpr int kRowsPerPattern = 64;
constexpr int kCellBytes = 4;
constexpr int kMaxChannels = 8;
// The card's sample memory: 1 MiB, 20-bit addresses.
constexpr uint32_t kCardMemoryBytes = 1u << 20;

struct SampleInfo {
  uint32_t cardStart;  // card address of the first byte
  uint16_t length;     // bytes; 0 for an empty sample
  uint16_t volume;     // the header's byte as stored
  uint16_t finetune;   // the header's byte as stored; the finetune is its low 4 bits
  uint16_t loopStart;  // bytes
  uint16_t loopLength; // bytes; the loop always ends inside the sample
};

// Record 0 is sample 1.
extern std::array<SampleInfo, kSampleCount> sampleInfos;
extern std::array<uint8_t, kOrderCount> OrderTable;
extern uint16_t channelCount;
extern uint16_t masterVolume;
extern uint8_t thirtyOneSamples;
extern uint8_t songLength;       // at most 128 after loading
extern uint8_t restartPosition;
extern uint16_t patternCount;
// Segment of the DOS block with all pattern data (patternCount × 64 rows × channelCount cells).
extern uint16_t patternBlock;

namespace playerErrorCode {
constexpr uint16_t none = 0;
constexpr uint16_t cannotOpen = 1;
constexpr uint16_t notAModule = 2;  // shorter than the header of its layout
constexpr uint16_t noMemory = 3;
}  // namespace playerErrorCode
extern uint16_t playerError;

// Loads the module and uploads its samples; false when the file cannot be used.
bool loadModule(const char* fileName);
void freeModule();
// Forgets the module without giving anything back: the tables as before any load (a new
// machine, whose memory never held the old module).
void clearModule();

// The pattern bytes of the loaded module (patternCount × 256 × channelCount of them).
const uint8_t* patternBytes();
uint32_t patternDataSize();

// The cue values (command 8xx) in the patterns that a module's song order plays, read from the
// file's bytes as the loader lays them out; for a launcher that checks a start point before
// the run. Bytes the file does not hold count as empty cells; nothing when the loader would
// refuse the file as no module.
std::optional<std::set<int>> cuesInModule(const std::vector<uint8_t>& file);

// When the music gives each cue, counted as the replay clock counts (1000.15 interrupts a
// second, the tick accumulator, speed and tempo from Fxx, pattern breaks and jumps): in timer
// interrupts since the replay started. For a launcher that shows the show's timeline before
// running it.
struct CueTime {
  int cue;
  int64_t interrupts;
};
struct SongTimes {
  std::vector<CueTime> cues;  // each change of the cue value, in time order
  int64_t endInterrupts = 0;  // when the song has played through once
};
std::optional<SongTimes> songTimesInModule(const std::vector<uint8_t>& file);

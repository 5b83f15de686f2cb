// The row sequencer: on each tick of the replay clock, one row tick (read the next row,
// loading the next pattern when one is finished) or one effect tick for all channels.
#pragma once

#include <cstdint>

constexpr uint16_t kDefaultSpeed = 6;

struct SongPosition {
  uint16_t speed;          // ticks per row
  uint16_t tickCounter;    // ticks left in the current row
  uint16_t row;            // row the next row tick reads; 64 or more: load a pattern first
  uint16_t orderPosition;  // order position the next pattern load takes
  uint16_t breakRow;       // row at which the next loaded pattern starts
  uint32_t rowPointer;     // byte in the pattern data of channel 0's cell of that row

  // What is playing, for whoever watches the song (trace, loop detection).
  uint16_t playingOrder;
  uint16_t playingPattern;
  uint16_t playingRow;
  uint16_t ticksIntoRow;   // 0 on the row tick
  uint32_t ticksPlayed;
  uint32_t patternLoads;
};

extern SongPosition song;

// One tick of the song: a row tick when tickCounter runs out, an effect tick otherwise.
void runTick();

// Channel state and song position back to their power-on zeros.
void clearSequencer();

// Walks a module's song the way the replay clock and row sequencer count it (1000.15 Hz
// interrupts, a 32-bit tick accumulator, speed and tempo from Fxx, pattern breaks and jumps),
// and checks what the show needs of it: the cue timeline and the commands the player knows.
#pragma once

#include <string>
#include <vector>

#include "tools/music/mod_file.h"

namespace music {

// Timer interrupts per second: 1193182 / 1193.
constexpr double InterruptRate = 1193182.0 / 1193.0;

struct RowVisit {
  int order = 0;
  int pattern = 0;
  int row = 0;
  double time = 0;  // seconds from the start of the replay to the row tick
  int speed = 0;    // ticks of this row
  int ticksPerSecond = 0;
};

struct CueEvent {
  int value = 0;
  double time = 0;  // when the cue value changes: the row's first effect tick
  int order = 0;
  int row = 0;
  int speed = 0;
};

struct SongWalk {
  std::vector<RowVisit> rows;
  std::vector<CueEvent> cues;      // changes of the cue value, in time order
  double endTime = 0;              // when the song has played through once and would loop
  std::vector<std::string> problems;  // cues the scenes could never see, song that never ends
};

// Plays the song once, from order position 0 until it would start again.
SongWalk walkSong(const Module& module);

// The same from modrender's per-tick trace ("T=<ms> ord= pat= row= tick= spd= tempo= cue= ..."):
// the cues where the cue value changes, the end at the last line. Lines of another shape are
// skipped.
SongWalk walkFromTrace(const std::string& trace);

struct CueRule {
  int cue;
  double minimumGap;  // seconds after the previous cue (cue 1: after the replay starts)
  double maximumGap;  // 0 = no limit
};

// The cues the scenes wait for, in order, with the time each scene needs before the next.
const std::vector<CueRule>& showCueRules();

// The final chord must still sound this long after cue 20: the tunnel closes for 128 refreshes.
constexpr double FinalRingSeconds = 2.0;

// Problems with the cue timeline: order, gaps, the ring after the last cue.
std::vector<std::string> checkTimeline(const SongWalk& walk);

// Problems with the pattern commands: only those the player implements, 8xx only as cues.
std::vector<std::string> checkCommands(const Module& module);

// A printable table of the cues: value, time, gap after the previous one, position.
std::string formatTimeline(const SongWalk& walk);

}  // namespace music

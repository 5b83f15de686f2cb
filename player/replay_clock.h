// The replay clock: the timer interrupt at 1000.15 Hz that serves the timer hooks, turns the
// tempo into ticks and runs the sequencer and the two voice phases.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

struct ReplayClock {
  uint32_t tickIncrement;    // fraction of a tick per interrupt, in 2^-32 ticks
  uint32_t tickAccumulator;  // a carry out of bit 31 is a tick
  uint16_t tickPhase;        // interrupts since the last tick
  uint16_t chainCountdown;   // interrupts until the next pass to the previous handler
  pc::InterruptHandler previousTimerHandler;
  uint8_t tempo;             // the last tempo set: 125 at start, then the last Fxx of 32 or more
  bool running;
};

extern ReplayClock replayClock;

constexpr uint16_t kTimerDivisor = 0x04A9;  // 1193182 / 1193 = 1000.15 interrupts per second
constexpr uint8_t kDefaultTempo = 125;      // 50 ticks per second
constexpr uint16_t kChainInterval = 55;     // the system clock's 18.2 Hz, near enough
constexpr uint16_t kRampDownPhase = 4;
constexpr uint16_t kVoiceUpdatePhase = 5;

void resetSongPosition();
void startReplay();
void stopReplay();
bool replayRunning();
// Tempo byte T (32..255): floor(2T/5) ticks per second.
void setTempo(uint8_t tempo);
// The increment for q ticks per 1000 interrupts: floor(q × 2^32 / 1000), in two 16-bit
// long-division steps.
uint32_t tickIncrementFor(uint16_t ticksPerSecond);
void timerInterrupt();

// Every part of the player back to its power-on state (a new machine, a new module).
void clearPlayer();
// The player as a freshly loaded program finds it: cleared, and no card port chosen.
void resetPlayer();
// What comes before loading a module, for the show and everything that plays one without it:
// the player cleared, the cue at 0, the card brought into a known state at cardPort, the song
// at its first position.
void startPlayer();

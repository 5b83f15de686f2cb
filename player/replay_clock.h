// The replay clock: the timer interrupt at 1000.15 Hz that serves the timer hooks, turns the
// tempo into ticks and runs the sequencer and the two voice phases.
#pragma once

#include <cstdint>

void resetSongPosition();
void startReplay();
void stopReplay();
bool replayRunning();
void setTempo(uint8_t tempo);
void timerInterrupt();

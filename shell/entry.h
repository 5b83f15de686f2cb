// The program: start-up, the scenes in their order, shut-down.
#pragma once

#include <cstdint>

void runProgram();

// What loading the program from disk gave it: every room's state back at its initial values,
// then runProgram. The launcher may run the program more than once in a process (a recording
// measures the show first), and each run must start as a freshly loaded one does.
void startProgram();
void resetProgramData();

// The port question in text mode: keys '0'..'4' choose 0x210..0x250; anything else is ignored.
void askCardPort();
uint8_t waitKey();

// The scenes, one after another; each returns when the music has reached its last cue.
void runSceneSequence();

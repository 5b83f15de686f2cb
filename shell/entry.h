// The program: start-up, the scenes in their order, shut-down.
#pragma once

#include <cstdint>

void runProgram();

// The port question in text mode: keys '0'..'4' choose 0x210..0x250; anything else is ignored.
void askCardPort();
uint8_t waitKey();

// The scenes, one after another; each returns when the music has reached its last cue.
void runSceneSequence();

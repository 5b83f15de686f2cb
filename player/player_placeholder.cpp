// Stand-ins until the music player is built: no module can be loaded yet.
#include "player/gf1_init.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"

void initGf1() {}
void resetSongPosition() {}
bool loadModule(const char*) { return false; }
void freeModule() {}
void startReplay() {}
void stopReplay() {}
bool replayRunning() { return false; }
void setTempo(uint8_t) {}
void timerInterrupt() {}

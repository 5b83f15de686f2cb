// The sine-dot scene: four variants of glowing sine paths, each ended by its cue (14 to 17).
#pragma once

void runSineDotScene();

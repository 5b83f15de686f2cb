// The filled vector object scene: three nested cubes in mode 0Dh, filled by exclusive-or and
// shown with two pages, until cue 18 sends them away to the right.
#pragma once

// Copies buffer 0 into plane 0 and buffer 1 into plane 1 of the back page, shows that page and
// exchanges the pages.
void showBitPlanes();
// One frame of the script, after the projection. True when the exit is over.
bool advanceObjectScript();
void runVectorObjectScene();

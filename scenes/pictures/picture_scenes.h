// The second and third scenes: two full-screen pictures from the data file, each appearing
// from a white flash that settles onto its palette; the second ends in an inversion and a
// fade to black.
#pragma once

void runFirstPictureScene();
void runSecondPictureScene();

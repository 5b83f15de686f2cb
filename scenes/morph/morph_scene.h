// The first scene: a cloud of 3600 dots that turns, flies in and morphs between five shapes
// (three from the data file, two from the logo masks) on the music's cues 1 to 9.
#pragma once

void runMorphScene();

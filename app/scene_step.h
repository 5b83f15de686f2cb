// Where Page Up and Page Down go on a show's timeline: the beginning of the scene `step` scenes
// on from the one a position lies in; a step back within a little of a scene's beginning goes
// to the scene before it, and one further back goes to the show's start.
#pragma once

#include "app/timeline.h"

namespace app {

// Within this much of a scene's beginning, a step back goes to the scene before it.
constexpr platform::EmuTime kSceneRestartGrace = 2 * platform::kUnitsPerSecond;

// The mark to go to: -1 for the show's start, scenes.size() for none (past the last scene).
int sceneStep(const Timeline& timeline, platform::EmuTime position, int step);

}  // namespace app

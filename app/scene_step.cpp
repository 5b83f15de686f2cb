/*
 * Adds the step to the current scene's index and holds the result between -1 and the scene count.
 */
#include "app/scene_step.h"

namespace app {

int sceneStep(const Timeline& timeline, platform::EmuTime position, int step) {
  int current = timeline.sceneAt(position);
  int to = current + step;
  // Three seconds into scene 4, a step of -1 gives 4; one second in, 3.
  if (step < 0 && current >= 0 && position - timeline.scenes[current].position > kSceneRestartGrace) to = current;
  if (to < 0) return -1;
  return to < int(timeline.scenes.size()) ? to : int(timeline.scenes.size());
}

}  // namespace app

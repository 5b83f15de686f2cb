/*
 * Resets the morph scene's variables, then its timer hooks.
 */
#include "scenes/scene_state.h"

#include "scenes/morph/morph_state.h"

void resetScenes() {
  resetMorphVariables();
  resetMorphHooks();
}

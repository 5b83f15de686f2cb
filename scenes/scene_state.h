// The scenes' state as a freshly loaded program finds it.
#pragma once

// The morph scene's words at their start values and its hooks switched off.
void resetScenes();

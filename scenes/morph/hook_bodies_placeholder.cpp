// Stand-ins for the morph scene's hook bodies until the scene is built.
#include "shell/cues.h"

void angleHookBody() {}
void morphHookBody() {}
void zoomHookBody() {}

// The runtime services as a freshly loaded program finds them.
#pragma once

// The cue at 0, the hook slots empty, no exit hook, no data file open.
void resetRuntime();

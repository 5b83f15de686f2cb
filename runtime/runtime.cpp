/*
 * Resets the cue, hook and data file state together.
 */
#include "runtime/runtime.h"

#include "runtime/cues.h"
#include "runtime/data_file.h"
#include "runtime/fatal.h"

void resetRuntime() {
  cueValue = 0;
  timerHooks = {};
  setFatalExitHook(nullptr);
  dataFile = {};
}

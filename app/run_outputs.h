// How a run ends well: its files finished and checked, its stop said, whatever stopped it.
#pragma once

#include "app/sound_hardware.h"
#include "platform/host/picture/screenshot_writer.h"
#include "platform/pc/machine.h"

namespace platform {

// From here on SIGINT and SIGTERM end a run without a window at the machine's next step
// (exit 130 and 143), so that what it has written is finished like at a normal end.
void stopRunsOnSignals();

// Completes the sound file, accounts for the screenshots and closes the trace, saying on
// standard error what failed with the user's file named; says when a signal stopped the run.
// Gives the exit code: the run's, or 1 where the run ended well and an output did not.
int finishOutputs(int code, Machine& machine, SoundHardware& sound, const ScreenshotWriter& screenshots);

}  // namespace platform

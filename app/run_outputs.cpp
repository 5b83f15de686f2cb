/*
 * Turns stop signals into a request to the machine, and completes a run's outputs once it has
 * ended. A failed output only clears a flag, so the later ones are still completed.
 */
#include "app/run_outputs.h"

#include <signal.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

void onStopSignal(int signal) { Machine::stopFromSignal(signal); }

}  // namespace

void stopRunsOnSignals() {
  struct sigaction action = {};
  action.sa_handler = &onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int finishOutputs(int code, Machine& machine, SoundHardware& sound, const ScreenshotWriter& screenshots) {
  bool ok = true;
  if (!sound.finish(machine.now())) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    ok = false;
  }
  if (!screenshots.finish()) ok = false;
  const std::string& tracePath = machine.config().tracePath;
  if (!tracePath.empty() && !machine.trace().close()) {
    std::fprintf(stderr, "tidepool: could not write the trace %s\n",
                 tracePath == "-" ? "to standard output" : tracePath.c_str());
    ok = false;
  }
  if (int signal = Machine::stopSignal()) {
    // Flushed first so that the show's printed text comes out before the message.
    std::fflush(stdout);
    std::fprintf(stderr, "\ntidepool: stopped by SIG%s; the files written so far are complete\n", sigabbrev_np(signal));
  }
  // A code other than 0 is kept: 3 stays 3 after a failed trace, while 0 becomes 1.
  return ok || code != 0 ? code : 1;
}

}  // namespace platform

// What a device needs of the machine's time: the present, and being brought up to an instant.
#pragma once

#include "platform/pc/emu_time.h"

namespace platform {

// The machine's emulated present. A plain value, read without a call: the sound card asks for
// it at every port access, and a module's upload is a few port accesses per byte.
class EmuClock {
 public:
  EmuTime now() const { return now_; }

 protected:
  ~EmuClock() = default;
  EmuTime now_ = 0;  // set only by the machine that keeps the time
};

// A device that produces output in emulated time (the sound card): advanced to `t` at each step
// of a paced machine (so that the host has its output for the time it waits), when a recording
// needs the sound up to a frame, and at the end of a run; between those it catches up with the
// present by itself, at its own port accesses.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual void advanceTo(EmuTime t) = 0;
};

}  // namespace platform

// What a device needs of the machine's time: the present, and being brought up to an instant.
#pragma once

#include "platform/pc/emu_time.h"

namespace platform {

// The machine's emulated present.
class EmuClock {
 public:
  virtual EmuTime now() const = 0;

 protected:
  ~EmuClock() = default;
};

// A device that produces output in emulated time (the sound card): advanced to `t` before each
// timer interrupt and at the end of a run.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual void advanceTo(EmuTime t) = 0;
};

}  // namespace platform

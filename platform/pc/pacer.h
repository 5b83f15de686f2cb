// How the exact machine keeps pace with the host. The machine asks its pacer at every step of
// a wait, before emulated time moves on; the pacer may sleep until the host has caught up, hand
// the host's keystrokes to the machine, or switch it off. Without a pacer the machine runs as
// fast as the CPU allows. The machine's work, and so its pictures and sound, are the same
// either way: only when it is done changes.
#pragma once

#include "platform/pc/emu_time.h"

namespace platform {

class Machine;

class Pacer {
 public:
  virtual ~Pacer() = default;
  // Emulated time is about to move on to `t`. `idle`: the main flow waits for a keystroke that
  // only the host can give. Throws PowerOff when the machine is switched off.
  virtual void pace(Machine& machine, EmuTime t, bool idle) = 0;
  // True when a key wait whose scripted keys have run out should wait for the host's keyboard.
  virtual bool hostKeyboard() const = 0;
};

}  // namespace platform

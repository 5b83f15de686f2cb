// The deterministic machine: one thread, exact emulated time that passes only while the main
// flow waits (retrace poll, HLT, key wait, mode switch). Interrupts run inside those waits at
// their exact instants, so the same input gives the same pictures and sound on every run.
#pragma once

#include "platform/pc/machine.h"

namespace platform {

class VirtualMachine : public Machine {
 public:
  explicit VirtualMachine(const MachineConfig& config);

  void cli() override;
  void sti() override;
  void hlt() override;
  uint8_t readInputStatus() override;
  uint8_t waitKey() override;
  int64_t refresh() const override { return refresh_; }
  EmuTime now() const override { return now_; }

  // Lets emulated time pass (as if the main flow idled), running everything due. Returns
  // early when `stop` is given and becomes true after an interrupt.
  void runFor(EmuTime duration);
  void runUntil(EmuTime t);

  // How long a scripted key takes to arrive after a key wait begins.
  static constexpr EmuTime kKeyDelay = kUnitsPerSecond / 2;

 protected:
  void waitForRefreshStart() override;

  // The exact clock below is also the real-time machine's while it fast-forwards to a point
  // of the show (platform/realtime), which then takes its state over.
  // Processes every event up to and including `target`; a retrace that begins before
  // `target` (the flow stays blocked past it) is captured at once.
  void advanceTo(EmuTime target);
  EmuTime nextRetraceTransition() const;
  uint8_t statusAt(EmuTime t) const;
  void reprogramTimer(uint32_t divisor);

  EmuTime now_ = 0;
  int64_t refresh_ = 0;
  EmuTime nextRefresh_ = kRefreshPeriod;
  EmuTime timerPeriod_;
  EmuTime nextInterrupt_;
  bool interruptsEnabled_ = true;
  int lastRetraceBit_ = -1;
  std::size_t nextScriptedKey_ = 0;
};

}  // namespace platform

// The real-time machine: the same PC as the virtual machine, but its clocks are the host's
// monotonic clock. Three threads share it:
// - the main flow (the demo thread) runs the program and blocks in the waits below;
// - the interrupt thread calls vector 8 at the rate programmed into the PIT, on absolute
//   deadlines (no drift), and advances the timed devices (the sound card) after each call;
// - the host's window thread types keys and may power the machine off.
// "Interrupts disabled" in the main flow is holding the processor lock that the interrupt
// thread holds while it runs the handler, so a handler call never overlaps a cli..sti section
// and calls never overlap each other.
//
// Started at a point of the show (fastForwardTo), it is first the virtual machine: one thread,
// the exact clock advanced by the waits, as fast as the CPU allows. When that point has been
// reached, the main flow's next wait hands the same machine over to the host's clock, offset so
// that emulated time runs on from where it stood: the next timer interrupt, the next refresh
// and the sound continue without a gap or a jump.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/pc/machine.h"
#include "app/doorbell.h"
#include "app/lateness_histogram.h"
#include "app/timer_schedule.h"
#include "app/start_point.h"
#include "platform/pc/virtual_machine.h"

namespace platform {

class RealTimeMachine : public VirtualMachine {
 public:
  explicit RealTimeMachine(const MachineConfig& config);
  ~RealTimeMachine() override;

  // Powers on: emulated time 0 is now, and the interrupt thread starts. The machine must be
  // current (MachineScope) first: handlers reach it through pc.h. After fastForwardTo the
  // machine runs on the exact clock instead until the point is reached.
  void start();
  // Call before start(): run the show as fast as possible up to `point`, then in real time.
  // A key wait with no scripted key left waits for the host keyboard meanwhile, the exact
  // clock running at the host's pace. `report`: say on standard error when real time takes over.
  void fastForwardTo(const StartPoint& point, bool report = false);
  // True until the hand-over (any thread).
  bool fastForwarding() const { return fastForward_.load(std::memory_order_acquire); }
  // Emulated time of the hand-over (valid once fastForwarding() is false after fastForwardTo).
  EmuTime handOverTime() const { return handOverTime_; }
  // Switches the machine off (any thread, also a signal's aftermath): every blocking wait of
  // the main flow throws PowerOff from now on, and the interrupt thread ends after the call it
  // may be running.
  void powerOff();
  bool poweredOff() const { return poweredOff_.load(std::memory_order_acquire); }
  // Ends the interrupt thread and waits for it.
  void stopInterrupts();

  // Runs the program in the calling thread (the main flow) and gives its exit code. A power-off
  // ends it with 0. After a fatal exit (code != 0) the screen stays, refreshed as before, until
  // a key on the host keyboard or a power-off.
  int runProgram(void (*entry)());

  // ---- processor and blocking points of the main flow
  void cli() override;
  void sti() override;
  void hlt() override;
  uint8_t readInputStatus() override;
  uint8_t waitKey() override;
  // The main flow sees the refreshes it has been through; the interrupt thread (for its event
  // log lines) the one the clock is in.
  int64_t refresh() const override;
  EmuTime now() const override;

  // ---- host keyboard (any thread)
  // A keystroke on IRQ 1: delivered by the next timer interrupt or key wait, whichever comes
  // first, and only while line 1 is unmasked then.
  void pressKey(uint8_t ascii);
  // Any key on the host keyboard, host keys included (ends the screen after a fatal exit).
  void noteHostKey();

  // Maps ports to a device that both the main flow and the handler use: each access of the main
  // flow is atomic with respect to the handler, as one IN or OUT instruction is.
  void mapShared(uint16_t first, uint16_t last, PortDevice* device);

  // ---- statistics of the interrupt thread (exact once it has stopped)
  const LatenessHistogram& lateness() const { return lateness_; }
  bool realTimePriority() const { return realTimePriority_.load(std::memory_order_relaxed); }
  int64_t lateWakeups() const { return schedule_.lateWakeups(); }
  int64_t catchUpCalls() const { return schedule_.catchUpCalls(); }
  int64_t droppedCalls() const { return schedule_.droppedCalls(); }

 protected:
  void waitForRefreshStart() override;
  void advanceTimedDevices(EmuTime t) override;
  void noteEvent(const std::string& event) override;

 private:
  class SharedPort;
  class ProcessorGuard;
  static constexpr EmuTime kForever = INT64_MAX;

  void startInterrupts();
  // At a blocking point of the main flow: hands over to real time once the point is reached;
  // true while the machine still runs on the exact clock.
  bool onExactClock();
  void handOver();
  void waitForHostKey();
  void interruptLoop();
  bool applyReload();  // true if the PIT had been reloaded
  void deliverPendingKeys();
  bool keyArriving() const;
  void lingerUntilKey();
  void releaseProcessor();

  // Serves every refresh that has begun by `t`, in order. `blocked`: the main flow stayed
  // blocked past it, so its picture is taken at once.
  void serveRefreshes(EmuTime t, bool blocked);
  // Blocks the main flow until `done()` holds or emulated time reaches `until`, serving the
  // refreshes that begin meanwhile. Throws PowerOff.
  template <class Done>
  void blockUntil(Done done, EmuTime until);
  int64_t hostNanoseconds(EmuTime t) const;

  // Fast-forward: the point, whether it has been reached (main flow), and the mode (any thread).
  std::optional<StartPoint> startPoint_;
  bool pointReached_ = false;
  bool reportHandOver_ = false;
  std::atomic<bool> fastForward_{false};
  EmuTime handOverTime_ = 0;

  // Shared by all threads.
  std::atomic<int64_t> epochNs_{0};
  std::atomic<bool> poweredOff_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> refresh_{0};
  std::atomic<uint64_t> ticks_{0};                 // timer interrupt instants served
  std::atomic<int> tickWaiters_{0};                // main flow halted until the next tick
  std::atomic<EmuTime> nextDeadline_{0};           // of the timer interrupt
  std::atomic<EmuTime> timerPeriod_{0};
  std::atomic<uint32_t> hostKeys_{0};
  std::atomic<bool> realTimePriority_{false};      // granted to the interrupt thread
  std::mutex processor_;                           // held by a handler call or a cli section
  Doorbell mainFlowBell_;                          // a tick awaited, a key or the power-off happened
  Doorbell timerBell_;                             // a reload or the stop happened

  // Main flow only.
  bool cliHeld_ = false;
  int lastRetraceBit_ = -1;
  std::size_t nextScriptedKey_ = 0;

  // Interrupt thread only (and whoever reads the statistics after it stopped).
  TimerSchedule schedule_;
  EmuTime callAt_ = 0;  // the deadline of the call in progress
  LatenessHistogram lateness_;
  std::thread interruptThread_;

  // Reloads of the PIT, from the main flow to the interrupt thread.
  std::mutex reloadMutex_;
  bool reloadPending_ = false;
  EmuTime reloadAt_ = 0;
  EmuTime reloadPeriod_ = 0;

  // Keystrokes typed on the host, waiting for IRQ 1 to be served.
  mutable std::mutex pendingKeysMutex_;
  std::deque<uint8_t> pendingKeys_;
  std::atomic<bool> keysPending_{false};

  std::vector<std::unique_ptr<SharedPort>> sharedPorts_;
};

}  // namespace platform

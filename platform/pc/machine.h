// The emulated PC: its devices, its interrupt vectors, its DOS and BIOS, and its exact clock.
//
// Emulated time is an exact integer count that passes only while the main flow waits (retrace
// poll, HLT, key wait, mode switch); timer interrupts and refreshes run synchronously inside
// those waits, at their exact instants. Same input, same output: the same pictures and the same
// sound on every run, whatever the host.
//
// How emulated time relates to the host's is the pacer's business (platform/pc/pacer.h):
// without one the machine runs as fast as the CPU allows; a window's pacer holds it back to the
// sound device's clock. The machine does the same work either way. The demonstration cannot
// tell; it only sees platform/pc/pc.h.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/dos.h"
#include "platform/pc/emu_time.h"
#include "platform/pc/pc.h"
#include "platform/pc/pit.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/show_event.h"
#include "platform/pc/vga/vga.h"

namespace platform {

class Pacer;

// Thrown by DOS function 4Ch: unwinds the demonstration to Machine::run.
struct ProcessExit {
  int code;
};
// Thrown out of a wait when the machine is switched off (window closed, a stop asked for).
struct PowerOff {};
// Thrown by a key wait when the scripted keys have run out and nothing else can type.
struct KeysExhausted {};

// How a run of the program ended.
struct RunEnd {
  enum class How : uint8_t {
    Exited,      // DOS function 4Ch (returning from the entry is 4Ch with 0): `exitCode`
    PoweredOff,  // switched off at a step: by the pacer or by powerOff()
    KeysRanOut,  // a key wait with no scripted key left and no host keyboard
  };
  How how;
  int exitCode = 0;
};

// Receives pictures. onCapture: a new picture has been taken (the newest to show).
// onRefreshEnd: refresh `refresh` is over and showed `picture` (a refresh in which nothing was
// captured shows the previous picture again).
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual bool wantsPictures() const { return true; }
  virtual void onCapture(int64_t refresh, const VgaPicture& picture) {}
  virtual void onRefreshEnd(int64_t refresh, const VgaPicture& picture) {}
};

struct MachineConfig {
  uint32_t memoryKiB = 600;     // the block the program is loaded into
  std::string keys;             // scripted keystrokes, typed 0.5 s into each key wait
  std::string dataDirectory;    // the DOS current directory; empty: the process's own
};

class Machine : public EmuClock {
 public:
  explicit Machine(const MachineConfig& config);
  virtual ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  PortBus& bus() { return bus_; }
  Vga& vga() { return vga_; }
  Pit& pit() { return pit_; }
  Pic& pic() { return pic_; }
  Dos& dos() { return dos_; }
  const MachineConfig& config() const { return config_; }

  // Runs the program in the calling thread with this machine current, and says how it ended.
  RunEnd run(const std::function<void()>& entry);

  // Switches the machine off: its next step ends the run (RunEnd::How::PoweredOff).
  void powerOff() { poweredOff_ = true; }
  // Called before each step of emulated time with the instant it moves on to: whoever runs the
  // machine watches the run from here (a time limit, a signal) and may power it off.
  void setStepWatch(std::function<void(EmuTime next)> watch) { stepWatch_ = std::move(watch); }

  // How the machine keeps pace with the host; none: as fast as the CPU allows. The pacer must
  // outlive the machine's use of it.
  void setPacer(Pacer* pacer) { pacer_ = pacer; }

  // ---- processor
  void cli();
  void sti();
  void hlt();
  pc::InterruptHandler vector(uint8_t n) const { return vectors_[n]; }
  void setVector(uint8_t n, pc::InterruptHandler h) { vectors_[n] = h; }
  // BIOS ticks counted by the built-in timer handler (18.2 Hz when nothing else is installed).
  uint32_t biosTicks() const { return biosTicks_; }

  // ---- blocking points of the main flow
  // Input Status 1. A read that would give the same vertical-retrace bit as the previous read
  // is a poll loop spinning: it blocks until that bit next changes and gives the new status.
  uint8_t readInputStatus();
  // int 16h AH=0.
  uint8_t waitKey();
  // int 10h AH=0: the mode switch happens at the start of the next refresh.
  void setVideoMode(uint8_t mode);
  void markFrameComplete();

  // Lets emulated time pass (as if the main flow idled), running everything due.
  void runFor(EmuTime duration);
  void runUntil(EmuTime t);
  // Keeps the screen refreshed, as an idle machine does, until `done()` holds (checked after
  // each refresh and each pacing) or a scripted key is typed. For a screen that stays after the
  // program has ended.
  void idleUntil(const std::function<bool()>& done);

  // ---- keyboard (IRQ 1): a keystroke is taken only while line 1 is unmasked
  void typeKey(uint8_t ascii);

  // ---- clocks
  int64_t refresh() const { return refresh_; }  // number of the refresh in progress (0 at start)
  using EmuClock::now;  // the emulated present

  // How long a scripted key takes to arrive after a key wait begins.
  static constexpr EmuTime kKeyDelay = kUnitsPerSecond / 2;

  // ---- output
  void addFrameListener(FrameListener* listener) { frameListeners_.push_back(listener); }
  void addTimedDevice(TimedDevice* device) { timedDevices_.push_back(device); }
  // Hands `event` to every observer, in the order they were added.
  void emit(const ShowEvent& event);
  void addEventObserver(std::function<void(const ShowEvent&)> observer) { eventObservers_.push_back(std::move(observer)); }

  // Ends the program (DOS 4Ch): takes the last picture, reports the exit, throws ProcessExit.
  [[noreturn]] void exitProcess(int code);

  // Everything printed through DOS so far.
  const std::string& printedText() const { return printed_; }
  void notePrinted(const std::string& text) { printed_ += text; }

 private:
  class StatusPort;

  // Every blocking point calls this first: the capture rule takes its picture here.
  void enterBlock();
  // Processes every event up to and including `target`, letting the pacer hold the flow back
  // first; a retrace that begins before `target` (the flow stays blocked past it) is captured
  // at once. `idle`: the flow waits for input, not for a time it computed.
  void advanceTo(EmuTime target, bool idle = false);
  // Lets the pacer hold the flow back before emulated time moves on to `t`.
  void holdBack(EmuTime t, bool idle);
  void beginRefresh(int64_t newRefresh);
  void deliverTimerInterrupt();
  void advanceTimedDevices(EmuTime t);
  void reprogramTimer(uint32_t divisor);
  void waitForRefreshStart();
  EmuTime nextRetraceTransition() const;
  uint8_t statusAt(EmuTime t) const;
  bool takeKey(uint8_t& ascii);
  bool typeScriptedKey();
  void capture();
  bool wantPictures() const;
  static void biosTimerHandler();

  MachineConfig config_;
  PortBus bus_;
  Vga vga_;
  Pit pit_;
  Pic pic_;
  Dos dos_;
  std::unique_ptr<PortDevice> statusPort_;
  Pacer* pacer_ = nullptr;
  pc::InterruptHandler vectors_[256] = {};
  uint32_t biosTicks_ = 0;

  // The exact clock (the present is EmuClock's now_).
  int64_t refresh_ = 0;
  EmuTime nextRefresh_ = kRefreshPeriod;
  EmuTime timerPeriod_;
  EmuTime nextInterrupt_;
  bool interruptsEnabled_ = true;
  bool inInterrupt_ = false;
  int lastRetraceBit_ = -1;

  // The capture rule.
  bool captureArmed_ = true;
  bool frameMarked_ = false;

  std::deque<uint8_t> keyQueue_;
  std::size_t nextScriptedKey_ = 0;
  std::vector<FrameListener*> frameListeners_;
  std::vector<TimedDevice*> timedDevices_;
  std::vector<std::function<void(const ShowEvent&)>> eventObservers_;
  VgaPicture picture_;
  std::string printed_;

  bool poweredOff_ = false;
  std::function<void(EmuTime)> stepWatch_;
  void checkStop(EmuTime next);
};

// The machine the demonstration is running on. Inline: every port and adapter memory access
// of the demonstration starts here.
namespace detail {
extern Machine* currentMachine;
}  // namespace detail
inline Machine& currentMachine() { return *detail::currentMachine; }

// Makes `machine` current for the lifetime of the scope.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();

 private:
  Machine* previous_;
};

}  // namespace platform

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
#include <cstdio>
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
#include "platform/pc/trace.h"
#include "platform/pc/vga/vga.h"

namespace platform {

class Pacer;

// Thrown by DOS function 4Ch: unwinds the demonstration to Machine::run.
struct ProcessExit {
  int code;
};
// Thrown out of a wait when the machine is switched off (window closed, SIGINT).
struct PowerOff {};
// The exit code of a run whose key wait has no key left: apart from the usage error (2).
constexpr int kKeysExhaustedExit = 3;
// Thrown by a key wait when the scripted keys have run out and nothing else can type.
struct KeysExhausted {};
// Thrown out of the machine's next step once a stop has been asked for (an output failed, a
// signal came): Machine::run gives `code`.
struct RunStopped {
  int code;
};
// Thrown when emulated time reaches the run's limit (MachineConfig::timeLimit).
struct TimeLimitReached {};

// The exit code of a run stopped at its time limit.
constexpr int kExitTimeLimit = 4;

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
  bool mirrorPrintToStdout = false;
  std::string tracePath;        // empty: no event log
  std::string dataDirectory;    // the DOS current directory; empty: the process's own
  // A run that reaches this emulated time stops with kExitTimeLimit, saying where the show
  // stood (0: no limit). A run that stops making progress then ends instead of spinning.
  EmuTime timeLimit = 0;
  // Say on standard error when the main flow has waited more than a minute for one thing.
  bool reportLongWaits = false;
  // A key wait with no scripted key left ends the run with kKeysExhaustedExit without saying
  // so: the caller decides whether it matters (a recorded stretch may end there).
  bool quietWhenKeysRunOut = false;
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
  Trace& trace() { return trace_; }
  const MachineConfig& config() const { return config_; }

  // Runs the program in the calling thread with this machine current, and gives its exit code:
  // that of DOS 4Ch (returning from the entry is 4Ch with 0), kKeysExhaustedExit when a key
  // wait has no key left to take, kExitTimeLimit at the time limit (both said on standard
  // error), 0 after a power-off, the code of a stop asked for.
  int run(const std::function<void()>& entry);

  // Ends the run at the machine's next step with exit code `code` (a listener whose output
  // failed). The first request holds.
  void stop(int code);
  // Async-signal-safe: every machine's next step ends its run with 128 + `signal`.
  static void stopFromSignal(int signal);
  // The signal given to stopFromSignal, 0 if none.
  static int stopSignal();

  // What the main flow waits for, for the messages of a run that stops making progress
  // ("cue 5"); empty when it waits for nothing in particular.
  void noteWaitingFor(const std::string& what);
  // Where the show stands: "scene runMorphScene, waiting for cue 2, last cue 1".
  std::string whereTheShowStands() const;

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
  EmuTime now() const override { return now_; }

  // How long a scripted key takes to arrive after a key wait begins.
  static constexpr EmuTime kKeyDelay = kUnitsPerSecond / 2;

  // ---- output
  void addFrameListener(FrameListener* listener) { frameListeners_.push_back(listener); }
  void addTimedDevice(TimedDevice* device) { timedDevices_.push_back(device); }
  void traceEvent(const std::string& event);
  // Called with every event, whether or not a log is kept (a window watches for the point of
  // the show it fast-forwards to).
  void setEventObserver(std::function<void(const std::string&)> observer) { eventObserver_ = std::move(observer); }
  // The picture of the last capture (empty before the first).
  const VgaPicture& currentPicture() const { return picture_; }

  // Ends the program (DOS 4Ch): takes the last picture, logs, throws ProcessExit.
  [[noreturn]] void exitProcess(int code);

  // Text printed through DOS: kept for tests, mirrored to standard output when headless.
  void mirrorPrint(const std::string& text);
  const std::string& printedText() const { return printed_; }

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
  Trace trace_;
  std::unique_ptr<PortDevice> statusPort_;
  Pacer* pacer_ = nullptr;
  pc::InterruptHandler vectors_[256] = {};
  uint32_t biosTicks_ = 0;

  // The exact clock.
  EmuTime now_ = 0;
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
  std::function<void(const std::string&)> eventObserver_;
  VgaPicture picture_;
  bool stdoutNeedsNewline_ = false;
  std::string printed_;

  // What a stopped run reports.
  int stopCode_ = 0;
  std::string scene_;       // the scene under way, from its "scene X begin" event
  std::string lastCue_;     // the last "cue N" event
  std::string waitingFor_;
  EmuTime waitingSince_ = 0;
  bool longWaitReported_ = false;
  void checkStop(EmuTime next);
};

// The machine the demonstration is running on. Inline: every port and adapter memory access
// of the demonstration starts here.
namespace detail {
extern Machine* currentMachine;
}  // namespace detail
inline Machine& currentMachine() { return *detail::currentMachine; }
inline bool hasCurrentMachine() { return detail::currentMachine != nullptr; }

// Makes `machine` current for the lifetime of the scope.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine);
  ~MachineScope();

 private:
  Machine* previous_;
};

}  // namespace platform

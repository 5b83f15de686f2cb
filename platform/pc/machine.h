// The emulated PC: its devices, its interrupt vectors, its DOS and BIOS, and the clock that
// paces them. Two machines share this base: the real-time one (window, sound, threads) and the
// virtual one (deterministic, single thread, as fast as the CPU allows). The demonstration
// cannot tell them apart; it only sees platform/pc/pc.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pc/dos.h"
#include "platform/pc/emu_time.h"
#include "platform/pc/pc.h"
#include "platform/pc/pit.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/trace.h"
#include "platform/pc/vga/vga.h"

namespace platform {

// Thrown by DOS function 4Ch: unwinds the demonstration to the launcher.
struct ProcessExit {
  int code;
};
// Thrown out of a blocking wait when the machine is switched off (window closed, SIGINT).
struct PowerOff {};
// Thrown by a key wait on the virtual machine when the scripted keys have run out.
struct KeysExhausted {};

// Receives pictures. onCapture: a new picture has been taken (the newest to show).
// onRefreshEnd: refresh `refresh` is over and showed `picture` (a refresh in which nothing was
// captured shows the previous picture again).
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  virtual bool wantsPictures() const { return true; }
  virtual void onCapture(int64_t refresh, const RgbFrame& picture) {}
  virtual void onRefreshEnd(int64_t refresh, const RgbFrame& picture) {}
};

// A device that produces output in emulated time (the sound card): advanced to `t` before each
// timer interrupt and at the end of a run.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual void advanceTo(EmuTime t) = 0;
};

struct MachineConfig {
  uint32_t memoryKiB = 600;     // the block the program is loaded into
  std::string keys;             // scripted keystrokes, typed 0.5 s into each key wait
  bool mirrorPrintToStdout = false;
  std::string tracePath;        // empty: no event log
};

class Machine {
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

  // ---- processor
  virtual void cli() = 0;
  virtual void sti() = 0;
  virtual void hlt() = 0;
  // A vector is written whole: the interrupt thread of the real-time machine may read it.
  pc::InterruptHandler vector(uint8_t n) const { return vectors_[n].load(std::memory_order_acquire); }
  void setVector(uint8_t n, pc::InterruptHandler h) { vectors_[n].store(h, std::memory_order_release); }
  // BIOS ticks counted by the built-in timer handler (18.2 Hz when nothing else is installed).
  uint32_t biosTicks() const { return biosTicks_; }

  // ---- blocking points of the main flow
  // Input Status 1. A read that would give the same vertical-retrace bit as the previous read
  // is a poll loop spinning: it blocks until that bit next changes and gives the new status.
  virtual uint8_t readInputStatus() = 0;
  // int 16h AH=0.
  virtual uint8_t waitKey() = 0;
  // int 10h AH=0: the mode switch happens at the start of the next refresh.
  void setVideoMode(uint8_t mode);
  void markFrameComplete();

  // ---- keyboard (IRQ 1): a keystroke is taken only while line 1 is unmasked
  void typeKey(uint8_t ascii);

  // ---- clocks
  virtual int64_t refresh() const = 0;       // number of the refresh in progress (0 at start)
  virtual EmuTime now() const = 0;           // emulated time since power-on

  // ---- output
  void addFrameListener(FrameListener* listener) { frameListeners_.push_back(listener); }
  void addTimedDevice(TimedDevice* device) { timedDevices_.push_back(device); }
  void traceEvent(const std::string& event);
  // Called with every event, whether or not a log is kept (the real-time machine watches for
  // the point of the show it fast-forwards to).
  virtual void noteEvent(const std::string& event) {}
  // The picture of the last capture (empty before the first).
  const RgbFrame& currentPicture() const { return picture_; }

  // Ends the program (DOS 4Ch): takes the last picture, logs, throws ProcessExit.
  [[noreturn]] void exitProcess(int code);

  // Text printed through DOS: kept for tests, mirrored to standard output when headless.
  void mirrorPrint(const std::string& text);
  const std::string& printedText() const { return printed_; }

 protected:
  // Blocks until the next vertical retrace begins (the mode switch waits for it).
  virtual void waitForRefreshStart() = 0;
  // Every blocking point calls this first: the capture rule takes its picture here.
  void enterBlock();
  // Called by the clock at the start of each vertical retrace (refresh `newRefresh` begins).
  void beginRefresh(int64_t newRefresh);
  // Runs one timer interrupt through vector 8 if the controller and the flag let it through.
  void deliverTimerInterrupt(EmuTime at, bool interruptsEnabled);
  // Virtual: the real-time machine serialises the main flow's call with the interrupt thread.
  virtual void advanceTimedDevices(EmuTime t);
  bool takeKey(uint8_t& ascii);
  bool keyQueued() const;

  bool captureArmed_ = true;
  bool frameMarked_ = false;
  bool inInterrupt_ = false;

 private:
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
  class StatusPort;
  std::unique_ptr<PortDevice> statusPort_;
  std::atomic<pc::InterruptHandler> vectors_[256] = {};
  uint32_t biosTicks_ = 0;
  mutable std::mutex keyMutex_;
  std::deque<uint8_t> keyQueue_;
  std::vector<FrameListener*> frameListeners_;
  std::vector<TimedDevice*> timedDevices_;
  RgbFrame picture_;
  int64_t pictureRefresh_ = -1;
  bool stdoutNeedsNewline_ = false;
  std::string printed_;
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

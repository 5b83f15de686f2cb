// The page's pacer: holds the exact machine back to the page's clock and lets the browser run
// at its sleep points.
//
// A page has one thread: the machine's main flow runs in it, and the browser only draws,
// plays and delivers keys while the flow yields (WebHost::yield, an Asyncify sleep). The host's
// clock is the audio context's time once it plays, the page's own clock before; each switch of
// clock starts a new epoch, and the pacer counts from where emulated time stands then. As in
// the window, the machine may run `lead` ahead of that clock; beyond it, it sleeps. However
// busy the machine is, it yields at least every few milliseconds of the page's time, so the
// page never freezes (a fast-forward to a point of the show, a machine slower than real time).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/pc/emu_time.h"
#include "platform/pc/pacer.h"

namespace platform {

// The host's clock made steady: the page's own clock (monotonic, smooth) plus an offset that
// follows the sound's clock slowly, so that the steps in which an audio context reports its
// time do not reach the picture. It never runs back, never more than kMostAhead ahead of the
// sound, and jumps to the sound's clock when that is more than kSnap away (a gap in the sound).
class SteadyClock {
 public:
  // A reading of the sound's clock `sound` taken at the page's time `page` (seconds); returns
  // the steady time then.
  double update(double page, double sound);
  // The steady time at the page's time `page` (a display frame's timestamp), by the offset of
  // the last update; never before the time of an earlier frame. (A frame's callback may run
  // after an update that came later than its timestamp: it still shows its own instant.)
  double at(double page);
  // A new clock: the next update starts afresh from its reading.
  void reset() { started_ = false; }

  static constexpr double kSnap = 0.1;
  static constexpr double kMostAhead = 0.03;
  // The offset closes this share of its error per second.
  static constexpr double kTimeConstant = 1.0;

 private:
  bool started_ = false;
  double offset_ = 0;
  double lastPage_ = 0;
  double last_ = 0;       // the latest steady time an update returned
  double lastFrame_ = 0;  // and a frame
};

// What the page gives the pacer.
class WebHost {
 public:
  virtual ~WebHost() = default;
  // The host's clock in seconds, and the number of its epoch (a new one when it changes source).
  virtual double clockSeconds() = 0;
  virtual uint32_t clockEpoch() = 0;
  // The page's own clock in seconds (for how long the flow has gone without yielding).
  virtual double pageSeconds() = 0;
  // Lets the browser run for about `ms` milliseconds (0: just once round its event loop).
  virtual void yield(int ms) = 0;
};

class WebPacer : public Pacer {
 public:
  WebPacer(WebHost& host, EmuTime lead) : host_(host), lead_(lead) {}

  void pace(Machine& machine, EmuTime t, bool idle) override;
  bool hostKeyboard() const override { return true; }

  // Not held back at all, but for the waits for the host keyboard: the machine runs as fast as
  // the page lets it (a fast-forward, or a whole scripted run).
  void runUnpaced() { paced_ = false; }
  // From the next step on, the host's clock counts from where emulated time stands.
  void beginPacing() { paced_ = true; }
  bool paced() const { return paced_; }

  // The emulated instant the host's clock has reached, while the machine is paced.
  std::optional<EmuTime> hostNow();
  // The emulated instant the host's clock stands at at the page's time `pageSeconds` (a display
  // frame's timestamp), while the machine is paced.
  std::optional<EmuTime> hostAt(double pageSeconds);
  // The emulated instant of the sound the host's clock says is playing now, unsmoothed (how far
  // the picture is from the sound).
  std::optional<EmuTime> soundNow();

  // A keystroke for the emulated keyboard; it reaches the machine at its next step.
  void pressKey(uint8_t ascii) { keys_.push_back(ascii); }
  uint64_t sleeps() const { return sleeps_; }
  // The longest the flow has gone without yielding (page seconds), and the emulated instant it
  // yielded at then: the machine computing without a wait in between.
  double longestBusy() const { return longestBusy_; }
  EmuTime longestBusyAt() const { return longestBusyAt_; }

  // Longest stretch of the page's time the flow runs without yielding.
  static constexpr double kLongestBusySeconds = 0.015;
  // Longest single sleep: the clock is looked at again after it.
  static constexpr int kLongestSleepMs = 60;
  // A sleep lasts this much longer than the machine is ahead, so that it then runs a few
  // refreshes at once: each wake-up costs the page the unwinding and rewinding of the flow.
  static constexpr int kWakeSlackMs = 40;

 private:
  EmuTime hostTime();  // the emulated instant the host has reached
  EmuTime emulatedAt(double steadySeconds) const;
  void rebase(EmuTime now);
  void yieldFor(int ms, EmuTime at);
  void takeKeys(Machine& machine);

  WebHost& host_;
  SteadyClock steady_;
  EmuTime lead_;
  bool paced_ = true;
  bool pacing_ = false;   // the base below is valid
  uint32_t epoch_ = 0;    // of the clock the base was read from
  EmuTime baseEmu_ = 0;
  double baseSeconds_ = 0;
  EmuTime allowed_ = 0;   // the machine may run up to here without looking at the clock
  double lastYield_ = 0;
  uint64_t sleeps_ = 0;
  double longestBusy_ = 0;
  EmuTime longestBusyAt_ = 0;
  std::deque<uint8_t> keys_;
};

}  // namespace platform

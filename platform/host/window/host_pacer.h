// The window's pacer: holds the exact machine back to the host's clock, and carries what the
// window thread has to say to the machine (keystrokes, power-off) into its thread.
//
// The host's clock is what the sound device has played (AudioStream::framesPlayed), so the
// picture and the music can never drift apart, whatever pace the driver keeps; with no sound
// device it is the monotonic clock. At each step of a wait the machine may run up to `lead`
// ahead of that clock; beyond it, its thread sleeps until the device takes its next buffer (or,
// without one, until it is a few milliseconds behind the lead again): tens of wake-ups a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/pc/emu_time.h"
#include "platform/pc/pacer.h"

namespace platform {

class AudioStream;

class HostPacer : public Pacer {
 public:
  // `audio`: the sound device's stream, or null for the monotonic clock.
  HostPacer(AudioStream* audio, EmuTime lead);

  // ---- machine's thread
  void pace(Machine& machine, EmuTime t, bool idle) override;
  bool hostKeyboard() const override { return true; }
  // Until beginPacing(), the machine runs as fast as it can, except while it waits for the host
  // keyboard (a fast-forward to a point of the show).
  void runUnpaced() { paced_.store(false, std::memory_order_release); }
  // From the next step on, the host's clock counts from where emulated time stands; a pause
  // holds the machine only from the end of refresh `pauseAfter` on.
  void beginPacing(int64_t pauseAfter = -1) {
    paced_.store(true, std::memory_order_release);
    pacing_ = false;
    pauseAfter_ = pauseAfter;
  }
  // Also read by the window thread, which shows a note instead of a fast-forward's frames.
  bool paced() const { return paced_.load(std::memory_order_acquire); }

  // ---- any thread
  // A keystroke for the emulated keyboard; it reaches the machine at its next step.
  void pressKey(uint8_t ascii);
  // Any key on the host keyboard, host keys included (ends a screen that waits for one).
  void noteHostKey();
  uint32_t hostKeys() const { return hostKeys_.load(std::memory_order_acquire); }
  // Pauses the machine at its next paced step, or lets it go on from where it stood: emulated
  // time, and so picture and sound, stand still meanwhile, and the host's clock counts from
  // the resumption. A fast-forward runs on while paused and stops where it hands over.
  void togglePause();
  void setPaused(bool paused);
  bool paused() const { return paused_.load(std::memory_order_acquire); }
  // The machine's thread stands still in a pause: until it is let go it makes no sound and no
  // picture (a pause asked for takes hold at the machine's next paced step).
  bool held() const { return held_.load(std::memory_order_acquire); }
  // Switches the machine off: its next step throws PowerOff.
  void powerOff();
  // Switches the run off at its next step, as powerOff() does, for a new run to follow (a
  // seek); the machine's thread takes the request back with takeRestart() before that run.
  void requestRestart();
  bool takeRestart() { return restart_.exchange(false, std::memory_order_acq_rel); }
  // Calls `hook` in the machine's thread at its next step (a paused one included), for a seek
  // that the run can reach by going on as fast as it can.
  void setStepHook(std::function<void()> hook) { stepHook_ = std::move(hook); }
  void requestStep();
  bool poweredOff() const { return poweredOff_.load(std::memory_order_acquire); }
  // How often the machine's thread slept (after the run: exact).
  uint64_t sleeps() const { return sleeps_.load(std::memory_order_relaxed); }

 private:
  bool onSoundClock() const;
  EmuTime hostTime() const;  // the emulated instant the host has reached
  void rebase(EmuTime now);
  void sleepUntilHostReaches(EmuTime t);
  void takeMessages(Machine& machine);
  void tell(std::atomic<bool>& flag, bool value);

  AudioStream* audio_;
  EmuTime lead_;
  std::atomic<bool> paced_{true};
  bool pacing_ = false;     // machine's thread: the base below is valid
  int64_t pauseAfter_ = -1; // machine's thread
  EmuTime baseEmu_ = 0;     // emulated time at the base
  uint64_t baseFrames_ = 0; // frames the device had taken then
  int64_t baseNs_ = 0;      // or the monotonic clock then
  EmuTime allowed_ = 0;     // the machine may run up to here without looking at the clock

  std::atomic<bool> poweredOff_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> held_{false};
  std::atomic<bool> restart_{false};
  std::atomic<bool> stepRequested_{false};
  std::function<void()> stepHook_;
  std::atomic<bool> keysPending_{false};
  std::atomic<uint32_t> hostKeys_{0};
  std::atomic<uint64_t> sleeps_{0};
  std::mutex mutex_;  // the keys, and the sleep without a sound device
  std::condition_variable woken_;
  std::deque<uint8_t> keys_;
};

}  // namespace platform

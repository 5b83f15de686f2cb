#include "platform/host/window/host_pacer.h"

#include <chrono>

#include "platform/host/sound/audio_stream.h"
#include "platform/host/window/host_clock.h"
#include "platform/pc/machine.h"

namespace platform {

namespace {
// Without a sound device: how far behind the lead the machine is let fall before it runs on.
constexpr EmuTime kMonotonicSlack = kUnitsPerSecond / 100;
// The longest sleep before the machine's thread looks again (a stalled sound device).
constexpr int kLongestSleepMs = 50;
}  // namespace

HostPacer::HostPacer(AudioStream* audio, EmuTime lead) : audio_(audio), lead_(lead) {}

// The sound device's clock while the show is paced; the monotonic clock while a fast-forward
// waits for the host keyboard (its sound is not played, so the device's clock stands still).
bool HostPacer::onSoundClock() const { return audio_ && paced(); }

EmuTime HostPacer::hostTime() const {
  if (onSoundClock()) {
    uint64_t frames = audio_->framesPlayed() - baseFrames_;
    return baseEmu_ + EmuTime(__int128(frames) * kUnitsPerSecond / audio_->outputRate());
  }
  return baseEmu_ + emuFromNanoseconds(monotonicNanoseconds() - baseNs_);
}

void HostPacer::rebase(EmuTime now) {
  baseEmu_ = now;
  if (onSoundClock()) baseFrames_ = audio_->framesPlayed();
  baseNs_ = monotonicNanoseconds();
  allowed_ = now + lead_;
  pacing_ = true;
}

void HostPacer::pace(Machine& machine, EmuTime t, bool idle) {
  takeMessages(machine);
  if (!paced() && !idle) {
    pacing_ = false;
    return;
  }
  if (!pacing_) rebase(machine.now());
  while (t > allowed_) {
    allowed_ = hostTime() + lead_;
    if (t <= allowed_) break;
    sleepUntilHostReaches(t - lead_);
    takeMessages(machine);
  }
}

void HostPacer::sleepUntilHostReaches(EmuTime t) {
  sleeps_.fetch_add(1, std::memory_order_relaxed);
  if (onSoundClock()) {
    // The device takes a buffer at a time: woken by each, the machine runs one buffer ahead.
    audio_->waitForDevice(audio_->framesPlayed(), kLongestSleepMs);
    return;
  }
  int64_t wakeNs = baseNs_ + nanosecondsFromEmu(t + kMonotonicSlack - baseEmu_);
  int64_t limitNs = monotonicNanoseconds() + int64_t(kLongestSleepMs) * 1000000;
  std::unique_lock<std::mutex> lock(mutex_);
  woken_.wait_for(lock, std::chrono::nanoseconds(std::min(wakeNs, limitNs) - monotonicNanoseconds()),
                  [this] {
                    return poweredOff() || restart_.load(std::memory_order_acquire) ||
                           stepRequested_.load(std::memory_order_acquire) || keysPending_.load(std::memory_order_acquire);
                  });
}

void HostPacer::takeMessages(Machine& machine) {
  auto off = [this] { return poweredOff() || restart_.load(std::memory_order_acquire); };
  bool waited = false;
  for (;;) {
    if (stepRequested_.exchange(false, std::memory_order_acq_rel) && stepHook_) stepHook_();
    if (off()) throw PowerOff{};
    if (!paused() || !paced() || machine.refresh() <= pauseAfter_) break;
    std::unique_lock<std::mutex> lock(mutex_);
    held_.store(true, std::memory_order_release);
    woken_.wait(lock, [&] { return !paused() || off() || stepRequested_.load(std::memory_order_acquire); });
    held_.store(false, std::memory_order_release);
    waited = true;
  }
  // The paused time is not to be caught up. The sound device's clock stood still meanwhile,
  // and the sound the ring still holds plays before the machine's present: counted from the
  // present instead, the machine would run that much too little ahead and the device would
  // run dry.
  if (waited && pacing_ && !onSoundClock()) rebase(machine.now());
  if (!keysPending_.load(std::memory_order_acquire)) return;
  std::deque<uint8_t> keys;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys.swap(keys_);
    keysPending_.store(false, std::memory_order_release);
  }
  for (uint8_t k : keys) machine.typeKey(k);
}

void HostPacer::pressKey(uint8_t ascii) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back(ascii);
    keysPending_.store(true, std::memory_order_release);
  }
  woken_.notify_all();
  if (audio_) audio_->wake();
}

void HostPacer::noteHostKey() {
  hostKeys_.fetch_add(1, std::memory_order_acq_rel);
  woken_.notify_all();
  if (audio_) audio_->wake();
}

void HostPacer::togglePause() { setPaused(!paused()); }

void HostPacer::setPaused(bool paused) { tell(paused_, paused); }

void HostPacer::requestStep() { tell(stepRequested_, true); }

void HostPacer::requestRestart() { tell(restart_, true); }

void HostPacer::powerOff() { tell(poweredOff_, true); }

// Sets a flag the machine's thread waits on, under the lock of its waits, and wakes it.
void HostPacer::tell(std::atomic<bool>& flag, bool value) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flag.store(value, std::memory_order_release);
  }
  woken_.notify_all();
  if (audio_) audio_->wake();
}

}  // namespace platform

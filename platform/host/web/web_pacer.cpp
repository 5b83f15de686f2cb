/*
 * Maps the host's clock to emulated time and puts the flow to sleep while the machine is further
 * ahead than the lead allows. Each pace() delivers waiting keys, yields if the flow has run long,
 * then, when paced or idle, sleeps until its instant is allowed. The mapping rests on a base pair
 * of clock and emulated time, retaken when pacing starts or the clock's epoch changes; until then
 * the queries for emulated time return nothing.
 */
#include "platform/host/web/web_pacer.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/machine.h"

namespace platform {

double SteadyClock::update(double page, double sound) {
  // A snap leaves last_ alone, so after the sound jumps back the time stands still; only a fresh
  // start may lower it.
  if (!started_ || std::fabs(sound - (page + offset_)) > kSnap) {
    offset_ = sound - page;
    if (!started_) last_ = lastFrame_ = sound;
    started_ = true;
  } else {
    double share = std::min(1.0, std::max(0.0, page - lastPage_) / kTimeConstant);
    offset_ += (sound - (page + offset_)) * share;
  }
  lastPage_ = page;
  // Held back while the sound stands still (a gap), and then on from there, not by a jump.
  double steady = std::max(last_, std::min(page + offset_, sound + kMostAhead));
  // The outer max wins over the cap: with last_ at 10.00 and the sound at 9.96 the cap is 9.99,
  // yet steady stays 10.00.
  offset_ = steady - page;
  last_ = steady;
  return steady;
}

double SteadyClock::at(double page) {
  if (!started_) return page;
  lastFrame_ = std::max(lastFrame_, page + offset_);
  return lastFrame_;
}

EmuTime WebPacer::emulatedAt(double steadySeconds) const {
  double elapsed = std::max(0.0, steadySeconds - baseSeconds_);
  return baseEmu_ + EmuTime(elapsed * double(kUnitsPerSecond));
}

EmuTime WebPacer::hostTime() { return emulatedAt(steady_.update(host_.pageSeconds(), host_.clockSeconds())); }

std::optional<EmuTime> WebPacer::hostNow() {
  if (!pacing_ || host_.clockEpoch() != epoch_) return std::nullopt;
  return hostTime();
}

std::optional<EmuTime> WebPacer::hostAt(double pageSeconds) {
  if (!pacing_ || host_.clockEpoch() != epoch_) return std::nullopt;
  return emulatedAt(steady_.at(pageSeconds));
}

std::optional<EmuTime> WebPacer::soundNow() {
  if (!pacing_ || host_.clockEpoch() != epoch_) return std::nullopt;
  return emulatedAt(host_.clockSeconds());
}

void WebPacer::rebase(EmuTime now) {
  epoch_ = host_.clockEpoch();
  steady_.reset();
  baseSeconds_ = steady_.update(host_.pageSeconds(), host_.clockSeconds());
  baseEmu_ = now;
  allowed_ = now + lead_;
  pacing_ = true;
}

void WebPacer::yieldFor(int ms, EmuTime at) {
  double busy = host_.pageSeconds() - lastYield_;
  if (lastYield_ > 0 && busy > longestBusy_) {
    longestBusy_ = busy;
    longestBusyAt_ = at;
  }
  host_.yield(ms);
  lastYield_ = host_.pageSeconds();
}

void WebPacer::pace(Machine& machine, EmuTime t, bool idle) {
  takeKeys(machine);
  if (host_.pageSeconds() - lastYield_ >= kLongestBusySeconds) {
    yieldFor(0, t);
    takeKeys(machine);
  }
  if (!paced_ && !idle) {
    // The next paced step then rebases, so time gained while unpaced is not slept off.
    pacing_ = false;
    return;
  }
  if (!pacing_ || host_.clockEpoch() != epoch_) rebase(machine.now());
  while (t > allowed_) {
    if (host_.clockEpoch() != epoch_) rebase(machine.now());
    allowed_ = hostTime() + lead_;
    if (t <= allowed_) break;
    // Sleep until the host is a little past where the lead allows `t`, in whole milliseconds.
    double aheadMs = double(t - allowed_) * 1000.0 / double(kUnitsPerSecond);
    ++sleeps_;
    // 9.5 ms ahead sleeps 10 + 40 = 50 ms; 30 ms ahead would give 70, cut to 60, and the loop
    // looks again.
    yieldFor(std::clamp(int(std::ceil(aheadMs)) + kWakeSlackMs, 1, kLongestSleepMs), t);
    takeKeys(machine);
  }
}

void WebPacer::takeKeys(Machine& machine) {
  while (!keys_.empty()) {
    machine.typeKey(keys_.front());
    keys_.pop_front();
  }
}

}  // namespace platform

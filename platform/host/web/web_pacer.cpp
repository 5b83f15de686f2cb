#include "platform/host/web/web_pacer.h"

#include <algorithm>
#include <cmath>

#include "platform/pc/machine.h"

namespace platform {

EmuTime WebPacer::hostTime() {
  double elapsed = std::max(0.0, host_.clockSeconds() - baseSeconds_);
  return baseEmu_ + EmuTime(elapsed * double(kUnitsPerSecond));
}

std::optional<EmuTime> WebPacer::hostNow() {
  if (!pacing_ || host_.clockEpoch() != epoch_) return std::nullopt;
  return hostTime();
}

void WebPacer::rebase(EmuTime now) {
  epoch_ = host_.clockEpoch();
  baseSeconds_ = host_.clockSeconds();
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
    pacing_ = false;
    return;
  }
  if (!pacing_ || host_.clockEpoch() != epoch_) rebase(machine.now());
  while (t > allowed_) {
    if (host_.clockEpoch() != epoch_) rebase(machine.now());
    allowed_ = hostTime() + lead_;
    if (t <= allowed_) break;
    // Sleep until the host is about to reach the lead again, in whole milliseconds.
    double aheadMs = double(t - allowed_) * 1000.0 / double(kUnitsPerSecond);
    ++sleeps_;
    yieldFor(std::clamp(int(std::ceil(aheadMs)), 1, kLongestSleepMs), t);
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

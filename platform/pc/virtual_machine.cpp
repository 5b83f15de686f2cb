#include "platform/pc/virtual_machine.h"

#include <algorithm>

namespace platform {

VirtualMachine::VirtualMachine(const MachineConfig& config) : Machine(config) {
  timerPeriod_ = pitPeriod(pit().divisor());
  nextInterrupt_ = timerPeriod_;
  pit().onReload = [this](uint32_t divisor) { reprogramTimer(divisor); };
}

// A new count takes effect from the moment it is loaded: the next interrupt comes one full
// period later.
void VirtualMachine::reprogramTimer(uint32_t divisor) {
  timerPeriod_ = pitPeriod(divisor);
  nextInterrupt_ = now_ + timerPeriod_;
}

void VirtualMachine::cli() {
  if (!inInterrupt_) interruptsEnabled_ = false;
}

void VirtualMachine::sti() {
  if (!inInterrupt_) interruptsEnabled_ = true;
}

void VirtualMachine::advanceTo(EmuTime target) {
  while (true) {
    EmuTime next = std::min(nextInterrupt_, nextRefresh_);
    if (next > target) break;
    now_ = next;
    if (next == nextRefresh_) {
      ++refresh_;
      nextRefresh_ += kRefreshPeriod;
      beginRefresh(refresh_);
      if (next < target) enterBlock();
    } else {
      nextInterrupt_ += timerPeriod_;
      deliverTimerInterrupt(now_, interruptsEnabled_);
    }
  }
  now_ = std::max(now_, target);
}

void VirtualMachine::hlt() {
  enterBlock();
  // HLT with interrupts off would stop the processor for good; let time run to the next
  // interrupt instant anyway so that a caller polling in a loop still sees the clock move.
  advanceTo(nextInterrupt_);
}

void VirtualMachine::runFor(EmuTime duration) { runUntil(now_ + duration); }

void VirtualMachine::runUntil(EmuTime t) {
  enterBlock();
  advanceTo(t);
}

uint8_t VirtualMachine::statusAt(EmuTime t) const {
  EmuTime start = nextRefresh_ - kRefreshPeriod;  // start of the refresh in progress
  EmuTime into = t - start;
  uint8_t status = 0;
  if (into < kRetraceLength) status |= 0x08;
  if (into < kBlankAfter || into >= kRefreshPeriod - kBlankBefore) status |= 0x01;
  return status;
}

EmuTime VirtualMachine::nextRetraceTransition() const {
  EmuTime start = nextRefresh_ - kRefreshPeriod;
  if (now_ < start + kRetraceLength) return start + kRetraceLength;
  return nextRefresh_;
}

uint8_t VirtualMachine::readInputStatus() {
  uint8_t status = statusAt(now_);
  int bit = (status >> 3) & 1;
  if (bit == lastRetraceBit_) {
    enterBlock();
    advanceTo(nextRetraceTransition());
    status = statusAt(now_);
    bit = (status >> 3) & 1;
  }
  lastRetraceBit_ = bit;
  return status;
}

void VirtualMachine::waitForRefreshStart() {
  advanceTo(nextRefresh_);
  lastRetraceBit_ = -1;
}

uint8_t VirtualMachine::waitKey() {
  uint8_t key;
  while (!takeKey(key)) {
    enterBlock();
    if (nextScriptedKey_ >= config().keys.size()) throw KeysExhausted{};
    advanceTo(now_ + kKeyDelay);
    typeKey(uint8_t(config().keys[nextScriptedKey_++]));
  }
  std::string name(1, char(key));
  traceEvent("key " + name);
  return key;
}

}  // namespace platform

#include "platform/pc/machine.h"

#include <algorithm>
#include <string>

#include "platform/pc/pacer.h"

namespace platform {

namespace detail {
Machine* currentMachine = nullptr;
Vga* currentVga = nullptr;
PortBus* currentBus = nullptr;
}  // namespace detail

// Input Status 1 lives on the machine, not on the adapter: its bits are the retrace clock.
class Machine::StatusPort : public PortDevice {
 public:
  explicit StatusPort(Machine& m) : machine_(m) {}
  uint8_t in8(uint16_t) override {
    machine_.vga().resetAttributeFlipFlop();
    return machine_.readInputStatus();
  }
  void out8(uint16_t, uint8_t) override {}  // feature control: nothing to do

 private:
  Machine& machine_;
};

Machine::Machine(const MachineConfig& config)
    : config_(config), dos_(*this, config.memoryKiB), statusPort_(std::make_unique<StatusPort>(*this)) {
  bus_.map(Pic::kCommand, Pic::kMask, &pic_);
  bus_.map(Pit::kData0, Pit::kControl, &pit_);
  bus_.map(0x3C0, 0x3CF, &vga_);
  bus_.map(0x3D4, 0x3D5, &vga_);
  bus_.map(Vga::kInputStatus1, Vga::kInputStatus1, statusPort_.get());
  vectors_[8] = &Machine::biosTimerHandler;
  dos_.setDirectory(config.dataDirectory);
  timerPeriod_ = pitPeriod(pit_.divisor());
  nextInterrupt_ = timerPeriod_;
  pit_.onReload = [this](uint32_t divisor) { reprogramTimer(divisor); };
  vga_.onLayoutChange = [this](Vga::Layout layout) {
    if (layout == Vga::Layout::Unchained400) emit({ShowEvent::Kind::Mode, 0, Vga::layoutName(layout)});
  };
}

Machine::~Machine() = default;

RunEnd Machine::run(const std::function<void()>& entry) {
  MachineScope scope(*this);
  try {
    entry();
    exitProcess(0);  // returning from the entry ends the program like DOS 4Ch with 0
  } catch (const ProcessExit& e) {
    return {RunEnd::How::Exited, e.code};
  } catch (const PowerOff&) {
    return {RunEnd::How::PoweredOff};
  } catch (const KeysExhausted&) {
    return {RunEnd::How::KeysRanOut};
  }
}

// Called before each step of emulated time: ends the run once the machine is switched off.
void Machine::checkStop(EmuTime next) {
  if (stepWatch_) stepWatch_(next);
  if (poweredOff_) throw PowerOff{};
}

// The BIOS's own timer handler: counts ticks and acknowledges the interrupt.
void Machine::biosTimerHandler() {
  Machine& m = currentMachine();
  ++m.biosTicks_;
  m.bus().out8(Pic::kCommand, 0x20);
}

// ---- processor

void Machine::cli() {
  if (!inInterrupt_) interruptsEnabled_ = false;
}

void Machine::sti() {
  if (!inInterrupt_) interruptsEnabled_ = true;
}

void Machine::hlt() {
  enterBlock();
  // HLT with interrupts off would stop the processor for good; let time run to the next
  // interrupt instant anyway so that a caller polling in a loop still sees the clock move.
  advanceTo(nextInterrupt_);
}

// A new count takes effect from the moment it is loaded: the next interrupt comes one full
// period later.
void Machine::reprogramTimer(uint32_t divisor) {
  timerPeriod_ = pitPeriod(divisor);
  nextInterrupt_ = now_ + timerPeriod_;
}

// The devices are not brought up to the interrupt here: a paced machine has just done so (it
// waits at every instant), and an unpaced one needs their output only at the end or when a
// recording asks for it. The card renders up to the present by itself at each of its port
// accesses, so the handler finds it where it would be; rendering in the stretches between the
// handler's accesses, instead of a millisecond at a time, makes the same samples.
void Machine::deliverTimerInterrupt() {
  if (!interruptsEnabled_ || !pic_.canDeliver(0)) return;
  pc::InterruptHandler handler = vectors_[8];
  if (!handler) return;
  pic_.beginService(0);
  inInterrupt_ = true;
  handler();
  inInterrupt_ = false;
}

void Machine::advanceTimedDevices(EmuTime t) {
  for (TimedDevice* d : timedDevices_) d->advanceTo(t);
}

// ---- the exact clock

void Machine::advanceTo(EmuTime target, bool idle) {
  while (true) {
    EmuTime next = std::min(nextInterrupt_, nextRefresh_);
    if (next > target) break;
    checkStop(next);
    if (pacer_) holdBack(next, idle);
    now_ = next;
    if (next == nextRefresh_) {
      ++refresh_;
      nextRefresh_ += kRefreshPeriod;
      beginRefresh(refresh_);
      if (next < target) enterBlock();
    } else {
      nextInterrupt_ += timerPeriod_;
      deliverTimerInterrupt();
    }
  }
  if (pacer_ && target > now_) holdBack(target, idle);
  now_ = std::max(now_, target);
}

// Nothing happens between the present and `t` but what happens at `t` itself, so the devices may
// render up to it at once: the host then has their output for all the time it waits for.
void Machine::holdBack(EmuTime t, bool idle) {
  advanceTimedDevices(t);
  pacer_->pace(*this, t, idle);
}

void Machine::runFor(EmuTime duration) { runUntil(now_ + duration); }

void Machine::runUntil(EmuTime t) {
  enterBlock();
  advanceTo(t);
}

// The one place the retrace clock's bits are derived: vertical retrace (bit 3) for the first
// lines of each refresh, display disabled (bit 0) through the vertical blanking around it.
uint8_t Machine::statusAt(EmuTime t) const {
  EmuTime start = nextRefresh_ - kRefreshPeriod;  // start of the refresh in progress
  EmuTime into = t - start;
  uint8_t status = 0;
  if (into < kRetraceLength) status |= 0x08;
  if (into < kBlankAfter || into >= kRefreshPeriod - kBlankBefore) status |= 0x01;
  return status;
}

EmuTime Machine::nextRetraceTransition() const {
  EmuTime start = nextRefresh_ - kRefreshPeriod;
  if (now_ < start + kRetraceLength) return start + kRetraceLength;
  return nextRefresh_;
}

uint8_t Machine::readInputStatus() {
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

void Machine::waitForRefreshStart() {
  advanceTo(nextRefresh_);
  lastRetraceBit_ = -1;
}

// ---- keyboard

void Machine::typeKey(uint8_t ascii) {
  if (pic_.masked(1)) return;  // keyboard line masked: the keystroke is lost
  if (keyQueue_.size() < 15) keyQueue_.push_back(ascii);  // the BIOS buffer holds 15 keys
}

bool Machine::takeKey(uint8_t& ascii) {
  if (keyQueue_.empty()) return false;
  ascii = keyQueue_.front();
  keyQueue_.pop_front();
  return true;
}

// The next scripted key, 0.5 s into the wait; false when there is none left.
bool Machine::typeScriptedKey() {
  if (nextScriptedKey_ >= config_.keys.size()) return false;
  advanceTo(now_ + kKeyDelay);
  typeKey(uint8_t(config_.keys[nextScriptedKey_++]));
  return true;
}

uint8_t Machine::waitKey() {
  uint8_t key;
  while (!takeKey(key)) {
    enterBlock();
    if (typeScriptedKey()) continue;
    if (!pacer_ || !pacer_->hostKeyboard()) throw KeysExhausted{};
    // The host's keyboard types through the pacer; the screen goes on being refreshed.
    advanceTo(nextRefresh_, true);
  }
  emit({ShowEvent::Kind::Key, key, {}});
  return key;
}

void Machine::idleUntil(const std::function<bool()>& done) {
  enterBlock();
  while (!done()) {
    if (typeScriptedKey()) return;
    advanceTo(nextRefresh_, true);
  }
}

// ---- video

void Machine::setVideoMode(uint8_t mode) {
  enterBlock();
  waitForRefreshStart();
  if (vga_.setBiosMode(mode)) {
    if (mode == 0x03) dos_.homeCursor();
    emit({ShowEvent::Kind::Mode, 0, Vga::layoutName(vga_.layout())});
  }
}

void Machine::markFrameComplete() {
  if (captureArmed_) capture();
  frameMarked_ = true;
}

void Machine::enterBlock() {
  if (captureArmed_ && !frameMarked_) capture();
}

void Machine::beginRefresh(int64_t newRefresh) {
  vga_.latchDisplayStart();
  for (FrameListener* l : frameListeners_) l->onRefreshEnd(newRefresh - 1, picture_);
  captureArmed_ = true;
  frameMarked_ = false;
}

bool Machine::wantPictures() const {
  for (const FrameListener* l : frameListeners_) {
    if (l->wantsPictures()) return true;
  }
  return false;
}

void Machine::capture() {
  captureArmed_ = false;
  if (!wantPictures()) return;
  vga_.render(picture_, refresh_);
  for (FrameListener* l : frameListeners_) l->onCapture(refresh_, picture_);
}

// ---- output

void Machine::emit(const ShowEvent& event) {
  for (const auto& observer : eventObservers_) observer(event);
}

void Machine::exitProcess(int code) {
  enterBlock();
  for (FrameListener* l : frameListeners_) l->onRefreshEnd(refresh(), picture_);
  advanceTimedDevices(now());
  emit({ShowEvent::Kind::Exit, code, {}});
  throw ProcessExit{code};
}

MachineScope::MachineScope(Machine& machine) : previous_(detail::currentMachine) {
  detail::currentMachine = &machine;
  detail::currentVga = &machine.vga();
  detail::currentBus = &machine.bus();
}
MachineScope::~MachineScope() {
  detail::currentMachine = previous_;
  detail::currentVga = previous_ ? &previous_->vga() : nullptr;
  detail::currentBus = previous_ ? &previous_->bus() : nullptr;
}

}  // namespace platform

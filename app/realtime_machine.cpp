#include "app/realtime_machine.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/host/window/host_clock.h"

namespace platform {

namespace {

// True on the interrupt thread: cli and sti inside a handler change nothing (the flag is
// already clear there and IRET restores it), and it already holds the processor.
thread_local bool tOnInterruptThread = false;
// True on the thread that runs the program: while the machine fast-forwards, only it may read
// the exact clock.
thread_local bool tOnMainFlow = false;

constexpr EmuTime kKeyDelay = kUnitsPerSecond / 2;  // a scripted key arrives 0.5 s into a key wait

uint8_t hostStatusAt(EmuTime t) {
  EmuTime into = t % kRefreshPeriod;
  uint8_t status = 0;
  if (into < kRetraceLength) status |= 0x08;
  if (into < kBlankAfter || into >= kRefreshPeriod - kBlankBefore) status |= 0x01;
  return status;
}

EmuTime retraceTransitionAfter(EmuTime t) {
  EmuTime start = t - t % kRefreshPeriod;
  return t < start + kRetraceLength ? start + kRetraceLength : start + kRefreshPeriod;
}

}  // namespace

// Holds the processor for one access of the main flow, unless the caller already holds it
// (the interrupt thread, or the main flow inside cli..sti).
class RealTimeMachine::ProcessorGuard {
 public:
  explicit ProcessorGuard(RealTimeMachine& m) : machine_(m), locked_(!tOnInterruptThread && !m.cliHeld_) {
    if (locked_) machine_.processor_.lock();
  }
  ~ProcessorGuard() {
    if (locked_) machine_.processor_.unlock();
  }
  ProcessorGuard(const ProcessorGuard&) = delete;
  ProcessorGuard& operator=(const ProcessorGuard&) = delete;

 private:
  RealTimeMachine& machine_;
  bool locked_;
};

class RealTimeMachine::SharedPort : public PortDevice {
 public:
  SharedPort(RealTimeMachine& m, PortDevice* device) : machine_(m), device_(device) {}
  uint8_t in8(uint16_t port) override {
    ProcessorGuard guard(machine_);
    return device_->in8(port);
  }
  void out8(uint16_t port, uint8_t value) override {
    ProcessorGuard guard(machine_);
    device_->out8(port, value);
  }
  uint16_t in16(uint16_t port) override {
    ProcessorGuard guard(machine_);
    return device_->in16(port);
  }
  void out16(uint16_t port, uint16_t value) override {
    ProcessorGuard guard(machine_);
    device_->out16(port, value);
  }

 private:
  RealTimeMachine& machine_;
  PortDevice* device_;
};

RealTimeMachine::RealTimeMachine(const MachineConfig& config)
    : VirtualMachine(config), schedule_(pitPeriod(pit().divisor())) {
  epochNs_ = monotonicNanoseconds();
  nextDeadline_ = schedule_.next();
  // The interrupt controller is reached by both sides: the handler's end of interrupt, the
  // main flow's mask.
  mapShared(Pic::kCommand, Pic::kMask, &pic());
  pit().onReload = [this](uint32_t divisor) {
    if (fastForwarding()) {
      reprogramTimer(divisor);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(reloadMutex_);
      reloadPending_ = true;
      // A handler that reloads the count does so at its own interrupt's instant.
      reloadAt_ = tOnInterruptThread ? callAt_ : now();
      reloadPeriod_ = pitPeriod(divisor);
    }
    timerBell_.ring();
  };
}

RealTimeMachine::~RealTimeMachine() { stopInterrupts(); }

void RealTimeMachine::mapShared(uint16_t first, uint16_t last, PortDevice* device) {
  sharedPorts_.push_back(std::make_unique<SharedPort>(*this, device));
  bus().map(first, last, sharedPorts_.back().get());
}

EmuTime RealTimeMachine::now() const {
  if (fastForwarding()) return tOnMainFlow ? VirtualMachine::now() : handOverTime_;
  return emuFromNanoseconds(monotonicNanoseconds() - epochNs_.load(std::memory_order_relaxed));
}

int64_t RealTimeMachine::refresh() const {
  if (fastForwarding()) return VirtualMachine::refresh();
  if (tOnInterruptThread) return now() / kRefreshPeriod;
  return refresh_.load(std::memory_order_acquire);
}

int64_t RealTimeMachine::hostNanoseconds(EmuTime t) const {
  if (t == kForever) return INT64_MAX;
  return epochNs_.load(std::memory_order_relaxed) + nanosecondsAtOrAfter(t);
}

void RealTimeMachine::start() {
  if (fastForwarding()) return;  // the exact clock runs first; the hand-over starts the interrupts
  epochNs_ = monotonicNanoseconds();
  {
    std::lock_guard<std::mutex> lock(reloadMutex_);
    reloadPending_ = false;
    schedule_.reload(0, pitPeriod(pit().divisor()));
  }
  startInterrupts();
}

void RealTimeMachine::startInterrupts() {
  nextDeadline_ = schedule_.next();
  timerPeriod_ = schedule_.period();
  interruptThread_ = std::thread([this] { interruptLoop(); });
}

// ---- fast-forward

void RealTimeMachine::fastForwardTo(const StartPoint& point, bool report) {
  startPoint_ = point;
  reportHandOver_ = report;
  pointReached_ = false;
  fastForward_.store(true, std::memory_order_release);
}

void RealTimeMachine::noteEvent(const std::string& event) {
  if (!fastForwarding() || pointReached_) return;
  if (startPoint_->reachedBy(event)) pointReached_ = true;
}

bool RealTimeMachine::onExactClock() {
  if (!fastForwarding()) return false;
  if (poweredOff()) throw PowerOff{};
  if (!pointReached_) return true;
  handOver();
  return false;
}

// Takes the exact clock's state over: the host clock's epoch is set so that emulated time goes
// on from the present (never behind it), the timer keeps its next instant and period, and the
// main flow keeps its refresh, its retrace poll, its scripted keys and its interrupt flag.
void RealTimeMachine::handOver() {
  EmuTime t = VirtualMachine::now();
  handOverTime_ = t;
  refresh_.store(VirtualMachine::refresh(), std::memory_order_release);
  lastRetraceBit_ = VirtualMachine::lastRetraceBit_;
  nextScriptedKey_ = VirtualMachine::nextScriptedKey_;
  {
    std::lock_guard<std::mutex> lock(reloadMutex_);
    reloadPending_ = false;
    schedule_.reload(nextInterrupt_ - VirtualMachine::timerPeriod_, VirtualMachine::timerPeriod_);
  }
  epochNs_.store(monotonicNanoseconds() - nanosecondsAtOrAfter(t), std::memory_order_relaxed);
  if (!interruptsEnabled_) {
    processor_.lock();
    cliHeld_ = true;
  }
  fastForward_.store(false, std::memory_order_release);
  if (reportHandOver_) {
    std::fprintf(stderr, "tidepool: real time from %.3f s (refresh %lld)\n", double(toMicroseconds(t)) / 1e6,
                 static_cast<long long>(refresh_.load()));
  }
  startInterrupts();
}

// The question waits for the host keyboard: the first key that IRQ 1 takes ends the wait.
// Meanwhile the exact clock runs one refresh per refresh of host time, so the screen goes on
// being refreshed (and shown) as on the real machine.
void RealTimeMachine::waitForHostKey() {
  const int64_t periodNs = nanosecondsFromEmu(kRefreshPeriod);
  int64_t next = monotonicNanoseconds();
  for (;;) {
    if (poweredOff()) throw PowerOff{};
    uint32_t seen = mainFlowBell_.count();
    deliverPendingKeys();
    if (keyQueued()) return;
    if (monotonicNanoseconds() >= next) {
      runFor(kRefreshPeriod);
      next += periodNs;
    }
    mainFlowBell_.waitUntil(seen, next);
  }
}

void RealTimeMachine::powerOff() {
  poweredOff_.store(true, std::memory_order_release);
  mainFlowBell_.ring();
  stopping_.store(true, std::memory_order_release);
  timerBell_.ring();
}

void RealTimeMachine::stopInterrupts() {
  stopping_.store(true, std::memory_order_release);
  timerBell_.ring();
  if (interruptThread_.joinable()) interruptThread_.join();
}

// ---- the interrupt thread

bool RealTimeMachine::applyReload() {
  std::lock_guard<std::mutex> lock(reloadMutex_);
  if (!reloadPending_) return false;
  reloadPending_ = false;
  schedule_.reload(reloadAt_, reloadPeriod_);
  return true;
}

void RealTimeMachine::interruptLoop() {
  tOnInterruptThread = true;
  nameThread("tidepool-timer");
  tightenTimerSlack();
  realTimePriority_.store(raiseToRealTimePriority(), std::memory_order_relaxed);
  while (!stopping_.load(std::memory_order_acquire)) {
    uint32_t seen = timerBell_.count();
    applyReload();
    timerPeriod_.store(schedule_.period(), std::memory_order_release);
    nextDeadline_.store(schedule_.next(), std::memory_order_release);
    int64_t due = schedule_.dueAt(now());
    if (due == 0) {
      timerBell_.waitUntil(seen, hostNanoseconds(schedule_.next()));
      continue;
    }
    bool rescheduled = false;
    for (int64_t i = 0; i < due && !rescheduled && !stopping_.load(std::memory_order_acquire); ++i) {
      EmuTime at = schedule_.take();
      callAt_ = at;
      {
        std::lock_guard<std::mutex> lock(processor_);
        if (stopping_.load(std::memory_order_acquire)) break;  // switched off while waiting for sti
        lateness_.add(monotonicNanoseconds() - hostNanoseconds(at));
        deliverTimerInterrupt(at, true);
        deliverPendingKeys();
        // A handler that reloaded the count changed the deadlines from this instant on.
        rescheduled = applyReload();
        // The sound card renders up to the next call now, so that it is ready when due.
        Machine::advanceTimedDevices(schedule_.next());
      }
      timerPeriod_.store(schedule_.period(), std::memory_order_release);
      nextDeadline_.store(schedule_.next(), std::memory_order_release);
      // Only a main flow halted until the next interrupt is woken: one waiting for a retrace
      // or a key sleeps through the thousand calls a second.
      ticks_.fetch_add(1, std::memory_order_seq_cst);
      if (tickWaiters_.load(std::memory_order_seq_cst) > 0) mainFlowBell_.ring();
    }
  }
}

void RealTimeMachine::advanceTimedDevices(EmuTime t) {
  if (fastForwarding()) return Machine::advanceTimedDevices(t);
  ProcessorGuard guard(*this);
  Machine::advanceTimedDevices(t);
}

// ---- keyboard

void RealTimeMachine::pressKey(uint8_t ascii) {
  {
    std::lock_guard<std::mutex> lock(pendingKeysMutex_);
    pendingKeys_.push_back(ascii);
    keysPending_.store(true, std::memory_order_release);
  }
  mainFlowBell_.ring();
}

void RealTimeMachine::noteHostKey() {
  hostKeys_.fetch_add(1, std::memory_order_release);
  mainFlowBell_.ring();
}

// The caller holds the processor: IRQ 1 is being served.
void RealTimeMachine::deliverPendingKeys() {
  if (!keysPending_.load(std::memory_order_acquire)) return;
  std::deque<uint8_t> keys;
  {
    std::lock_guard<std::mutex> lock(pendingKeysMutex_);
    keys.swap(pendingKeys_);
    keysPending_.store(false, std::memory_order_release);
  }
  for (uint8_t k : keys) typeKey(k);
}

bool RealTimeMachine::keyArriving() const { return keysPending_.load(std::memory_order_acquire) || keyQueued(); }

// ---- processor

void RealTimeMachine::cli() {
  if (fastForwarding()) return VirtualMachine::cli();
  if (tOnInterruptThread || cliHeld_) return;
  processor_.lock();
  cliHeld_ = true;
}

void RealTimeMachine::sti() {
  if (fastForwarding()) return VirtualMachine::sti();
  if (tOnInterruptThread || !cliHeld_) return;
  cliHeld_ = false;
  processor_.unlock();
}

void RealTimeMachine::releaseProcessor() { sti(); }

// ---- blocking points

void RealTimeMachine::serveRefreshes(EmuTime t, bool blocked) {
  int64_t reached = t / kRefreshPeriod;
  for (int64_t r = refresh_.load(std::memory_order_acquire) + 1; r <= reached; ++r) {
    refresh_.store(r, std::memory_order_release);
    beginRefresh(r);
    if (blocked && r * kRefreshPeriod < t) enterBlock();
  }
}

template <class Done>
void RealTimeMachine::blockUntil(Done done, EmuTime until) {
  for (;;) {
    if (poweredOff()) throw PowerOff{};
    uint32_t seen = mainFlowBell_.count();
    if (done()) return;
    EmuTime t = now();
    serveRefreshes(std::min(t, until), true);
    if (t >= until) return;
    EmuTime wake = std::min(until, (refresh_.load(std::memory_order_acquire) + 1) * kRefreshPeriod);
    mainFlowBell_.waitUntil(seen, hostNanoseconds(wake));
  }
}

void RealTimeMachine::hlt() {
  if (tOnInterruptThread) return;
  if (onExactClock()) return VirtualMachine::hlt();
  serveRefreshes(now(), false);
  enterBlock();
  if (cliHeld_) {
    // HLT with interrupts off would stop the processor for good; let time run to the next
    // interrupt instant anyway, as the virtual machine does. The interrupt thread waits for
    // the sti meanwhile, so that instant is found from its last deadline and period.
    EmuTime next = nextDeadline_.load(std::memory_order_acquire);
    EmuTime period = timerPeriod_.load(std::memory_order_acquire);
    EmuTime t = now();
    if (next <= t && period > 0) next += ((t - next) / period + 1) * period;
    blockUntil([] { return false; }, next);
    return;
  }
  // Counted as a waiter before the tick count is read, so that a tick after the read rings.
  struct TickWait {
    std::atomic<int>& waiters;
    explicit TickWait(std::atomic<int>& w) : waiters(w) { waiters.fetch_add(1, std::memory_order_seq_cst); }
    ~TickWait() { waiters.fetch_sub(1, std::memory_order_seq_cst); }
  } counted(tickWaiters_);
  uint64_t seen = ticks_.load(std::memory_order_seq_cst);
  blockUntil([&] { return ticks_.load(std::memory_order_acquire) != seen; }, kForever);
}

uint8_t RealTimeMachine::readInputStatus() {
  if (onExactClock()) return VirtualMachine::readInputStatus();
  EmuTime t = now();
  serveRefreshes(t, false);
  uint8_t status = hostStatusAt(t);
  int bit = (status >> 3) & 1;
  if (bit == lastRetraceBit_) {
    // A poll loop spinning: the read completes at the next transition of the retrace bit.
    enterBlock();
    EmuTime transition = retraceTransitionAfter(t);
    blockUntil([] { return false; }, transition);
    status = hostStatusAt(transition);
    bit = (status >> 3) & 1;
  }
  lastRetraceBit_ = bit;
  return status;
}

void RealTimeMachine::waitForRefreshStart() {
  if (onExactClock()) return VirtualMachine::waitForRefreshStart();
  EmuTime t = now();
  serveRefreshes(t, false);
  blockUntil([] { return false; }, (t / kRefreshPeriod + 1) * kRefreshPeriod);
  lastRetraceBit_ = -1;
}

uint8_t RealTimeMachine::waitKey() {
  if (onExactClock()) {
    if (!keyQueued() && VirtualMachine::nextScriptedKey_ >= config().keys.size()) waitForHostKey();
    return VirtualMachine::waitKey();
  }
  const std::string& script = config().keys;
  uint8_t key = 0;
  for (;;) {
    {
      ProcessorGuard guard(*this);
      deliverPendingKeys();
    }
    if (takeKey(key)) break;
    serveRefreshes(now(), false);
    enterBlock();
    bool scripted = nextScriptedKey_ < script.size();
    EmuTime due = scripted ? now() + kKeyDelay : kForever;
    blockUntil([this] { return keyArriving(); }, due);
    ProcessorGuard guard(*this);
    deliverPendingKeys();
    if (scripted && !keyQueued() && now() >= due) typeKey(uint8_t(script[nextScriptedKey_++]));
  }
  traceEvent("key " + std::string(1, char(key)));
  return key;
}

// ---- the program

void RealTimeMachine::lingerUntilKey() {
  uint32_t seen = hostKeys_.load(std::memory_order_acquire);
  try {
    blockUntil([&] { return hostKeys_.load(std::memory_order_acquire) != seen; }, kForever);
  } catch (const PowerOff&) {
  }
}

int RealTimeMachine::runProgram(void (*entry)()) {
  tOnMainFlow = true;
  nameThread("tidepool-demo");
  tightenTimerSlack();
  int code = 0;
  try {
    entry();
    exitProcess(0);  // returning from the entry ends the program like DOS 4Ch with 0
  } catch (const ProcessExit& e) {
    code = e.code;
  } catch (const PowerOff&) {
    code = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tidepool: the machine stopped: %s\n", e.what());
    code = 1;
  }
  // A fatal message met while fast-forwarding stays on screen in real time.
  if (fastForwarding() && code != 0 && !poweredOff()) handOver();
  releaseProcessor();
  if (code != 0 && !poweredOff()) lingerUntilKey();
  return code;
}

}  // namespace platform

#include "platform/pc/machine.h"

#include <cstdio>

namespace platform {

namespace detail {
Machine* currentMachine = nullptr;
Vga* currentVga = nullptr;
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
  vga_.onLayoutChange = [this](Vga::Layout layout) {
    if (layout == Vga::Layout::Unchained400) traceEvent("mode X400");
  };
  if (!config.tracePath.empty()) trace_.open(config.tracePath);
}

Machine::~Machine() {
  if (stdoutNeedsNewline_) std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The BIOS's own timer handler: counts ticks and acknowledges the interrupt.
void Machine::biosTimerHandler() {
  Machine& m = currentMachine();
  ++m.biosTicks_;
  m.bus().out8(Pic::kCommand, 0x20);
}

void Machine::setVideoMode(uint8_t mode) {
  enterBlock();
  waitForRefreshStart();
  if (vga_.setBiosMode(mode)) {
    if (mode == 0x03) dos_.homeCursor();
    // The screen was cleared: on the terminal, later text starts on a line of its own.
    if (stdoutNeedsNewline_) {
      std::fputc('\n', stdout);
      stdoutNeedsNewline_ = false;
    }
    traceEvent(std::string("mode ") + Vga::layoutName(vga_.layout()));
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
  vga_.render(picture_, refresh());
  pictureRefresh_ = refresh();
  for (FrameListener* l : frameListeners_) l->onCapture(pictureRefresh_, picture_);
}

void Machine::deliverTimerInterrupt(EmuTime at, bool interruptsEnabled) {
  advanceTimedDevices(at);
  if (!interruptsEnabled || !pic_.canDeliver(0)) return;
  pc::InterruptHandler handler = vector(8);
  if (!handler) return;
  pic_.beginService(0);
  inInterrupt_ = true;
  handler();
  inInterrupt_ = false;
}

void Machine::advanceTimedDevices(EmuTime t) {
  for (TimedDevice* d : timedDevices_) d->advanceTo(t);
}

void Machine::typeKey(uint8_t ascii) {
  if (pic_.masked(1)) return;  // keyboard line masked: the keystroke is lost
  std::lock_guard<std::mutex> lock(keyMutex_);
  if (keyQueue_.size() < 15) keyQueue_.push_back(ascii);  // the BIOS buffer holds 15 keys
}

bool Machine::takeKey(uint8_t& ascii) {
  std::lock_guard<std::mutex> lock(keyMutex_);
  if (keyQueue_.empty()) return false;
  ascii = keyQueue_.front();
  keyQueue_.pop_front();
  return true;
}

bool Machine::keyQueued() const {
  std::lock_guard<std::mutex> lock(keyMutex_);
  return !keyQueue_.empty();
}

void Machine::traceEvent(const std::string& event) {
  noteEvent(event);
  if (trace_.enabled()) trace_.write(refresh(), toMicroseconds(now()), event);
}

void Machine::mirrorPrint(const std::string& text) {
  printed_ += text;
  if (!config_.mirrorPrintToStdout) return;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;  // CR LF on the screen is one line break on a terminal
    out += text[i];
  }
  if (out.empty()) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  stdoutNeedsNewline_ = out.back() != '\n';
}

void Machine::exitProcess(int code) {
  enterBlock();
  for (FrameListener* l : frameListeners_) l->onRefreshEnd(refresh(), picture_);
  advanceTimedDevices(now());
  traceEvent("exit " + std::to_string(code));
  trace_.flush();
  throw ProcessExit{code};
}

MachineScope::MachineScope(Machine& machine) : previous_(detail::currentMachine) {
  detail::currentMachine = &machine;
  detail::currentVga = &machine.vga();
}
MachineScope::~MachineScope() {
  detail::currentMachine = previous_;
  detail::currentVga = previous_ ? &previous_->vga() : nullptr;
}

}  // namespace platform

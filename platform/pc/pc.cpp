// The demonstration's view of the PC, forwarded to the machine that is running.
#include "platform/pc/pc.h"

#include "platform/pc/machine.h"

namespace pc {

using platform::currentMachine;
using platform::ShowEvent;

// Only the start offset is wrapped to the 64 KiB window here, so 0x10005 starts at 5; the count
// goes on unchanged.
void vgaWriteBlock(uint32_t offset, const uint8_t* bytes, std::size_t count) {
  currentMachine().vga().cpuWriteBlock(offset & 0xFFFF, bytes, count);
}
void vgaFill(uint32_t offset, uint8_t value, std::size_t count) {
  currentMachine().vga().cpuFill(offset & 0xFFFF, value, count);
}

// The machine ignores cli and sti while a timer handler runs, so a handler cannot change the flag
// the main flow left.
void cli() { currentMachine().cli(); }
void sti() { currentMachine().sti(); }
// Returns at the next timer instant even with interrupts disabled; the handler is then simply not
// run.
void hlt() { currentMachine().hlt(); }

InterruptHandler getInterruptVector(uint8_t vector) { return currentMachine().vector(vector); }
void setInterruptVector(uint8_t vector, InterruptHandler handler) { currentMachine().setVector(vector, handler); }
// A plain call inside the interrupt already in service. The built-in timer handler acknowledges
// the interrupt itself, so a handler that chains to it leaves that to it.
void chainToHandler(InterruptHandler handler) {
  if (handler) handler();
}

uint16_t programSegment() { return platform::Dos::kProgramSegment; }
DosResult dosResizeBlock(uint16_t segment, uint16_t paragraphs) { return currentMachine().dos().resizeBlock(segment, paragraphs); }
DosResult dosSetAllocationStrategy(uint16_t strategy) { return currentMachine().dos().setAllocationStrategy(strategy); }
DosResult dosAllocate(uint16_t paragraphs) { return currentMachine().dos().allocate(paragraphs); }
DosResult dosFree(uint16_t segment) { return currentMachine().dos().free(segment); }
uint8_t* dosPointer(uint16_t segment, std::size_t bytes) { return currentMachine().dos().pointer(segment, bytes); }
DosResult dosOpen(const char* name, uint8_t accessMode) { return currentMachine().dos().open(name, accessMode); }
DosResult dosRead(uint16_t handle, void* destination, uint16_t count) { return currentMachine().dos().read(handle, destination, count); }
DosResult dosSeek(uint16_t handle, int32_t offset, uint8_t whence) { return currentMachine().dos().seek(handle, offset, whence); }
DosResult dosClose(uint16_t handle) { return currentMachine().dos().close(handle); }
void dosPrintString(const char* text) { currentMachine().dos().printString(text); }
// Leaves by throwing ProcessExit, which must reach Machine::run uncaught; the last picture and the
// Exit event come first.
void dosExit(uint8_t code) { currentMachine().exitProcess(code); }

// Blocks until the next refresh starts, and timer handlers may run meanwhile.
void biosSetVideoMode(uint8_t mode) { currentMachine().setVideoMode(mode); }
uint8_t biosReadKey() { return currentMachine().waitKey(); }

// Takes a picture only if none was taken since the refresh began, so a second call in the same
// refresh adds nothing.
void markFrameComplete() { currentMachine().markFrameComplete(); }
void reportScene(const char* operation, bool begins) {
  currentMachine().emit({begins ? ShowEvent::Kind::SceneBegin : ShowEvent::Kind::SceneEnd, 0, operation});
}
// Observers run inside this call, in the order they were added, before it returns.
void reportCue(int cue) { currentMachine().emit({ShowEvent::Kind::Cue, cue, {}}); }
void reportReplay(bool starts) {
  currentMachine().emit({starts ? ShowEvent::Kind::ReplayStart : ShowEvent::Kind::ReplayStop, 0, {}});
}
void noteWaitingFor(const char* what) { currentMachine().emit({ShowEvent::Kind::Waiting, 0, what ? what : ""}); }

}  // namespace pc

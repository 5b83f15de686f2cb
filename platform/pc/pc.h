// The PC as the demonstration sees it: I/O ports, the VGA memory window, the processor's
// interrupt flag and HLT, the interrupt vector table, DOS (int 21h) and the BIOS (int 10h, 16h).
//
// Everything in shell/, scenes/, player/, video/ and runtime/ reaches the hardware through these
// calls and nothing else. Behind them sits the running machine (platform/pc/machine.h): the
// exact machine, paced by a window's sound device or run unpaced.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/port_bus.h"
#include "platform/pc/vga/vga.h"

namespace pc {

// ---- I/O ports ---------------------------------------------------------------------------
// An unmapped port reads 0xFF. A 16-bit access to port p is the byte pair p (low), p + 1 (high).
// Inline (below): the drawing loops switch planes between columns.
uint8_t in8(uint16_t port);
void out8(uint16_t port, uint8_t value);
uint16_t in16(uint16_t port);
void out16(uint16_t port, uint16_t value);

// ---- VGA memory window -------------------------------------------------------------------
// CPU accesses to the adapter's window (A000:0000 in graphics modes, B800:0000 in text mode),
// byte offsets 0..65535. Where a byte goes (chain-4, odd/even, planar with Map Mask / Read Map
// Select) is decided by the adapter's registers, as on the real card. Inline (below): drawing
// loops make them byte by byte.
uint8_t vgaRead(uint32_t offset);
void vgaWrite(uint32_t offset, uint8_t value);
// The same accesses for a drawing loop: `loop(window)` runs with the window held across it, its
// routes in registers, and makes them as `window.read(offset)` and `window.write(offset, value)`
// (platform::Vga::withWindow). The port writes that choose the planes come before; the loop
// makes none.
template <class Loop>
[[gnu::always_inline]] void withVgaWindow(Loop&& loop);
// Same as a run of vgaWrite at consecutive offsets (REP MOVSB / STOSB into the window).
void vgaWriteBlock(uint32_t offset, const uint8_t* bytes, std::size_t count);
void vgaFill(uint32_t offset, uint8_t value, std::size_t count);

// ---- Processor ---------------------------------------------------------------------------
void cli();  // disable maskable interrupts
void sti();  // enable them again
void hlt();  // idle until the next interrupt has been served

using InterruptHandler = void (*)();
InterruptHandler getInterruptVector(uint8_t vector);
void setInterruptVector(uint8_t vector, InterruptHandler handler);
// Enter a handler as if the interrupt itself had called it (a far jump to a chained handler).
void chainToHandler(InterruptHandler handler);

// ---- DOS (int 21h) -----------------------------------------------------------------------
// Every call reports like DOS does: carry clear and a value, or carry set and an error code.
struct DosResult {
  bool ok = true;       // carry clear
  uint16_t value = 0;   // AX (or BX where DOS returns it there)
  uint16_t error = 0;   // DOS error code when !ok
};

namespace dosError {
constexpr uint16_t fileNotFound = 2;
constexpr uint16_t pathNotFound = 3;
constexpr uint16_t tooManyOpenFiles = 4;
constexpr uint16_t accessDenied = 5;
constexpr uint16_t invalidHandle = 6;
constexpr uint16_t memoryBlocksDestroyed = 7;
constexpr uint16_t insufficientMemory = 8;
constexpr uint16_t invalidBlock = 9;
constexpr uint16_t invalidAccessCode = 12;
}  // namespace dosError

uint16_t programSegment();  // the segment of the block the program was loaded into (its PSP)

// 4Ah: resize the block at `segment` to `paragraphs`. On failure (error 8) value = the largest
// size the block could have.
DosResult dosResizeBlock(uint16_t segment, uint16_t paragraphs);
// 5801h: 0 first fit, 1 best fit, 2 last fit.
DosResult dosSetAllocationStrategy(uint16_t strategy);
// 48h: value = segment of the new block (zero-filled). On error 8, value = largest free block.
DosResult dosAllocate(uint16_t paragraphs);
// 49h
DosResult dosFree(uint16_t segment);
// The bytes of conventional memory from segment:0 on (a far pointer). `bytes` is how many the
// caller will touch; the call checks that they lie inside the arena.
uint8_t* dosPointer(uint16_t segment, std::size_t bytes);

// 3Dh: open by bare name in the current directory; access mode 0 = read only. value = handle.
DosResult dosOpen(const char* name, uint8_t accessMode);
// 3Fh: value = bytes read (0 at end of file).
DosResult dosRead(uint16_t handle, void* destination, uint16_t count);
// 42h: whence 0 start, 1 current, 2 end. value = low word of the new position.
DosResult dosSeek(uint16_t handle, int32_t offset, uint8_t whence);
// 3Eh
DosResult dosClose(uint16_t handle);
// 09h: prints up to the first '$'.
void dosPrintString(const char* text);
// 4Ch: ends the program. Never returns.
[[noreturn]] void dosExit(uint8_t code);

// ---- BIOS --------------------------------------------------------------------------------
// int 10h, AH=0: set video mode 0x03, 0x13 or 0x0D (memory cleared, registers as the BIOS
// sets them). The switch takes effect at the start of the next refresh.
void biosSetVideoMode(uint8_t mode);
// int 16h, AH=0: wait for a keystroke and give its ASCII code, without echo.
uint8_t biosReadKey();

// ---- Host conveniences the hardware did not need -----------------------------------------
// The original CPU needed most of a frame to draw, so the beam showed what a loop drew after
// its retrace wait. A loop that erases before it waits and draws after calls this once its
// frame is finished, so the picture is taken here and not at its next wait.
void markFrameComplete();
// What the show reports to whoever watches the machine (the event log, a fast-forward):
// a scene, named by its operation ("runMorphScene"), beginning or ending; the cue value the
// music has set; the replay starting or stopping.
void reportScene(const char* operation, bool begins);
void reportCue(int cue);
void reportReplay(bool starts);
// What the main flow is about to wait for ("cue 5"; null: nothing in particular), for the
// message of a run that stops making progress.
void noteWaitingFor(const char* what);

}  // namespace pc

namespace platform::detail {
// The adapter and the port bus of the running machine, kept beside it by MachineScope: reached
// without the machine's header, so that the window's byte accesses and the port accesses are
// inlined into the drawing loops.
extern Vga* currentVga;
extern PortBus* currentBus;
}  // namespace platform::detail

inline uint8_t pc::in8(uint16_t port) { return platform::detail::currentBus->in8(port); }
inline void pc::out8(uint16_t port, uint8_t value) { platform::detail::currentBus->out8(port, value); }
inline uint16_t pc::in16(uint16_t port) { return platform::detail::currentBus->in16(port); }
// The adapter sits at its index ports on every machine: a word there goes to it directly.
inline void pc::out16(uint16_t port, uint16_t value) {
  if (port == platform::Vga::kSequencerIndex || port == platform::Vga::kGraphicsIndex) {
    platform::detail::currentVga->outIndexPair(port, value);
  } else {
    platform::detail::currentBus->out16(port, value);
  }
}

inline uint8_t pc::vgaRead(uint32_t offset) { return platform::detail::currentVga->cpuRead(offset); }
inline void pc::vgaWrite(uint32_t offset, uint8_t value) { platform::detail::currentVga->cpuWrite(offset, value); }
template <class Loop>
[[gnu::always_inline]] inline void pc::withVgaWindow(Loop&& loop) {
  platform::detail::currentVga->withWindow(static_cast<Loop&&>(loop));
}

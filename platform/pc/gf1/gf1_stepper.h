// A value that steps toward a limit under a control byte. The GF1 gives a voice's wave position
// and its volume ramp the same control bits and the same rule: step, compare with the limit,
// then loop (wrapping or turning round) or stop there.
#pragma once

#include <cstdint>

namespace platform::gf1 {

// Control bits shared by voice control (0x00) and ramp control (0x0D). Bit 2 differs: 16-bit
// data for the voice, rollover for the ramp.
namespace control {
constexpr uint8_t kStopped = 0x01;      // set by the chip at a limit
constexpr uint8_t kStopRequest = 0x02;
constexpr uint8_t kBit2 = 0x04;         // voice: 16-bit data; ramp: rollover
constexpr uint8_t kLoop = 0x08;
constexpr uint8_t kBidirectional = 0x10;
constexpr uint8_t kIrqEnable = 0x20;
constexpr uint8_t kDown = 0x40;
constexpr uint8_t kIrqPending = 0x80;
constexpr uint8_t kHalted = kStopped | kStopRequest;
}  // namespace control

struct Stepper {
  int32_t value = 0;
  int32_t start = 0;  // the lower limit, whatever the direction
  int32_t end = 0;    // the upper limit
  uint8_t bits = control::kHalted;

  bool moving() const { return (bits & control::kHalted) == 0; }

  // Moves by `increment` in the current direction. Crossing a limit (strictly past it) sets the
  // IRQ pending bit if enabled; with loop the overshoot carries into the other end (or, turning
  // round, back from the same end); without loop the value snaps to the limit and stops.
  // Returns true when a limit was crossed.
  bool step(int32_t increment) {
    using namespace control;
    int32_t overshoot;
    if (bits & kDown) {
      value -= increment;
      overshoot = start - value;
    } else {
      value += increment;
      overshoot = value - end;
    }
    if (overshoot <= 0) return false;
    if (bits & kIrqEnable) bits |= kIrqPending;
    if (bits & kLoop) {
      if (bits & kBidirectional) bits ^= kDown;
      value = (bits & kDown) ? end - overshoot : start + overshoot;
    } else {
      bits |= kStopped;
      value = (bits & kDown) ? start : end;
    }
    return true;
  }
};

}  // namespace platform::gf1

// The host's monotonic clock in nanoseconds, and the exact conversion between it and emulated
// time. Only the host side reads it: the emulated PC has its own exact clock.
#pragma once

#include <cstdint>

#include "platform/pc/emu_time.h"

namespace platform {

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonicNanoseconds();

// Emulated time is elapsed real time: both conversions round down, and both are exact enough
// (128-bit intermediates) that a deadline converted to nanoseconds and back never drifts.
constexpr EmuTime emuFromNanoseconds(int64_t ns) {
  return EmuTime(__int128(ns) * kUnitsPerSecond / 1000000000);
}
constexpr int64_t nanosecondsFromEmu(EmuTime t) {
  return int64_t(__int128(t) * 1000000000 / kUnitsPerSecond);
}

// Names the calling thread as the host's tools show it (top -H, perf): at most 15 characters.
void nameThread(const char* name);

}  // namespace platform

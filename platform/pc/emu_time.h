// Emulated time: an exact integer count, so that timer interrupts and refreshes fall on exact
// instants and every run of the exact machine is the same.
#pragma once

#include <cstdint>

namespace platform {

// One unit is 1 / (1 193 182 × 25 175 000) s: a whole number of units for every PIT period
// (divisor × 25 175 000) and for every VGA dot (1 193 182).
using EmuTime = int64_t;

constexpr int64_t kPitHz = 1193182;
constexpr int64_t kDotHz = 25175000;
constexpr EmuTime kUnitsPerSecond = kPitHz * kDotHz;
constexpr EmuTime kUnitsPerDot = kPitHz;
constexpr EmuTime kUnitsPerPitClock = kDotHz;

// 800 dots a line, 449 lines a frame: 70.086 Hz. Vertical retrace (bit 3 of input status 1)
// lasts two lines from the start of each refresh; vertical blanking runs from 6 lines before
// it to 28 lines after its start.
constexpr int64_t kDotsPerLine = 800;
constexpr int64_t kLinesPerFrame = 449;
constexpr EmuTime kRefreshPeriod = kDotsPerLine * kLinesPerFrame * kUnitsPerDot;
constexpr EmuTime kRetraceLength = 2 * kDotsPerLine * kUnitsPerDot;
constexpr EmuTime kBlankBefore = 6 * kDotsPerLine * kUnitsPerDot;
constexpr EmuTime kBlankAfter = 28 * kDotsPerLine * kUnitsPerDot;

constexpr EmuTime pitPeriod(uint32_t divisor) { return EmuTime(divisor == 0 ? 65536 : divisor) * kUnitsPerPitClock; }

// Milliseconds with three decimals, for the event log: whole microseconds, rounded down.
constexpr int64_t toMicroseconds(EmuTime t) { return int64_t(__int128(t) * 1000000 / kUnitsPerSecond); }
constexpr EmuTime fromMicroseconds(int64_t us) { return EmuTime(__int128(us) * kUnitsPerSecond / 1000000); }

}  // namespace platform

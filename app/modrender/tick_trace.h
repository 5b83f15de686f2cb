// The per-tick trace line: where the song is and what every channel plays.
#pragma once

#include <cstddef>

#include "platform/pc/emu_time.h"

namespace modrender {

// "T=<ms> ord= pat= row= tick= spd= tempo= cue=" and " c<k>=sample,period,volume,frequency"
// for each channel, with a newline. Returns the length written into `line`.
std::size_t formatTickLine(char* line, std::size_t size, platform::EmuTime at);

}  // namespace modrender

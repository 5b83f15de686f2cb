/*
 * Formats one line of text from the replay's global state: the song's position and speeds first,
 * then a group of numbers for each channel. Only the time is passed in; the rest is read as it
 * stands at the call.
 */
#include "tick_trace.h"

#include <cstdio>

#include "player/channel_state.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "runtime/cues.h"

namespace modrender {

std::size_t formatTickLine(char* line, std::size_t size, platform::EmuTime at) {
  // 1234567 microseconds print as T=1234.567, the remainder padded to three digits.
  long long us = platform::toMicroseconds(at);
  int n = std::snprintf(line, size, "T=%lld.%03lld ord=%u pat=%u row=%u tick=%u spd=%u tempo=%u cue=%u", us / 1000, us % 1000,
                        unsigned(song.playingOrder), unsigned(song.playingPattern), unsigned(song.playingRow),
                        unsigned(song.ticksIntoRow), unsigned(song.speed), unsigned(replayClock.tempo), unsigned(currentCue()));
  for (uint16_t k = 0; k < channelCount && n > 0 && std::size_t(n) < size; ++k) {
    const ChannelState& ch = channels[k];
    n += std::snprintf(line + n, size - std::size_t(n), " c%u=%u,%u,%u,%u", unsigned(k), unsigned(ch.sample), unsigned(ch.period),
                       unsigned(ch.volume), unsigned(ch.frequency));
  }
  // The newline replaces snprintf's terminating NUL.
  if (n > 0 && std::size_t(n) + 1 < size) line[n++] = '\n';
  return n > 0 ? std::size_t(n) : 0;
}

}  // namespace modrender

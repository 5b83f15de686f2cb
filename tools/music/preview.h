// A composer's preview: plays a module the way the show's player does (the same row
// sequencer and effect rules, the card's logarithmic volumes, volume ramps and pan law) and
// mixes it to 48 kHz stereo for listening and measuring before the real player is at hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/music/mod_file.h"

namespace music {

constexpr int PreviewRate = 48000;

struct PreviewResult {
  std::vector<int16_t> frames;  // interleaved left, right
  long clippedSamples = 0;      // samples that had to be limited to 16 bits
  double peak = 0;              // largest absolute value before limiting, 1.0 = full scale
};

// Bit k of `heardChannels` set: channel k is heard (the others play on, silently).
PreviewResult renderPreview(const Module& module, double seconds, unsigned heardChannels = 0xFF);

void writeWav(const std::string& path, const std::vector<int16_t>& frames, int rate);

}  // namespace music

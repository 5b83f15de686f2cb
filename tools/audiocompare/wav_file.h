// Reads a PCM WAV file (16-bit integer or 32-bit float, any channel count) as mono floats.
#pragma once

#include <string>
#include <vector>

namespace audiocompare {

struct MonoSound {
  int rate = 0;
  std::vector<float> samples;  // the mean of the channels, full scale ±1
};

// False, with the reason in `error`, when the file is not a WAV file this reader knows.
bool readWav(const std::string& path, MonoSound& out, std::string& error);

}  // namespace audiocompare

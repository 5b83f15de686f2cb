// modpreview FILE.MOD OUT.wav [SECONDS [CHANNELMASK]]: a quick listen to a module before the show's player
// renders it; prints the peak level and how many samples had to be limited.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "tools/music/preview.h"
#include "tools/music/timeline.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: modpreview FILE.MOD OUT.wav [SECONDS [CHANNELMASK]]\n");
    return 2;
  }
  try {
    const music::Module module = music::readMod(music::readFileBytes(argv[1]));
    const double seconds = argc > 3 && std::atof(argv[3]) > 0 ? std::atof(argv[3]) : music::walkSong(module).endTime;
    const unsigned heard = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 0)) : 0xFFu;
    const music::PreviewResult r = music::renderPreview(module, seconds, heard);
    music::writeWav(argv[2], r.frames, music::PreviewRate);
    std::printf("%.2f s, peak %.3f, %ld samples limited\n", seconds, r.peak, r.clippedSamples);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modpreview: %s\n", e.what());
    return 1;
  }
  return 0;
}

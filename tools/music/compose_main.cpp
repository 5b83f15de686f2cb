// music_compose OUT.MOD SCORE.txt...: builds the module from the score files, in order.
#include <cstdio>
#include <exception>

#include "tools/music/mod_file.h"
#include "tools/music/score.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: music_compose OUT.MOD SCORE.txt...\n");
    return 2;
  }
  try {
    std::vector<music::ScoreSource> sources;
    for (int i = 2; i < argc; ++i) {
      const auto bytes = music::readFileBytes(argv[i]);
      sources.push_back({argv[i], std::string(bytes.begin(), bytes.end())});
    }
    const music::Score score = music::compileScore(sources);
    // OUT.MOD is opened only after the scores compile and writeMod accepts the module, so an error
    // in either leaves an existing file untouched.
    music::writeFileBytes(argv[1], music::writeMod(score.module));
  } catch (const std::exception& e) {
    // Reading, compiling and writing errors exit with 1, wrong usage with 2.
    std::fprintf(stderr, "music_compose: %s\n", e.what());
    return 1;
  }
  return 0;
}

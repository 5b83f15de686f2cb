// modcheck FILE.MOD [--rows]: prints the cue timeline as the replay clock counts it and checks
// the show's rules (cue order and gaps, commands the player knows). Exit 1 on any problem.
// modcheck --trace FILE|-: the same timeline checks on a trace that modrender wrote.
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tools/music/timeline.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: modcheck FILE.MOD [--rows] | modcheck --trace FILE|-\n");
    return 2;
  }
  try {
    if (std::strcmp(argv[1], "--trace") == 0) {
      if (argc < 3) throw std::runtime_error("--trace needs a file or -");
      std::string text;
      if (std::strcmp(argv[2], "-") == 0) {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
      } else {
        const auto bytes = music::readFileBytes(argv[2]);
        text.assign(bytes.begin(), bytes.end());
      }
      const music::SongWalk walk = music::walkFromTrace(text);
      std::printf("%s", music::formatTimeline(walk).c_str());
      const auto problems = music::checkTimeline(walk);
      for (const auto& p : problems) std::printf("problem: %s\n", p.c_str());
      std::printf("%s\n", problems.empty() ? "ok" : "FAILED");
      return problems.empty() ? 0 : 1;
    }
    const music::Module module = music::readMod(music::readFileBytes(argv[1]));
    const music::SongWalk walk = music::walkSong(module);
    if (argc > 2 && std::strcmp(argv[2], "--rows") == 0)
      for (const music::RowVisit& r : walk.rows)
        std::printf("%9.3f order %3d pattern %3d row %2d speed %2d ticks/s %3d\n", r.time, r.order, r.pattern, r.row,
                    r.speed, r.ticksPerSecond);
    std::printf("%s", music::formatTimeline(walk).c_str());
    auto problems = music::checkTimeline(walk);
    for (const auto& p : music::checkCommands(module)) problems.push_back(p);
    for (const auto& p : problems) std::printf("problem: %s\n", p.c_str());
    std::printf("%s\n", problems.empty() ? "ok" : "FAILED");
    return problems.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modcheck: %s\n", e.what());
    return 1;
  }
}

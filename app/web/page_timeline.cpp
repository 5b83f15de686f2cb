/*
 * Reads the whole module into memory, takes the song's cue and end times in timer interrupts, and
 * turns them into positions since the port answer for the scenes that have a start name.
 */
#include "app/web/page_timeline.h"

#include <cstdio>
#include <vector>

#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "shell/scene_sequence.h"

namespace app {

using namespace platform;

std::optional<Timeline> pageTimeline(const std::string& modulePath) {
  std::FILE* in = std::fopen(modulePath.c_str(), "rb");
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  std::optional<SongTimes> song = songTimesInModule(bytes);
  if (!song) return std::nullopt;
  constexpr EmuTime kInterruptPeriod = kTimerDivisor * kUnitsPerPitClock;
  Timeline t;
  // Interrupts are counted from the music's start, hence the added offset.
  t.length = kMusicAfterAnswer + song->endInterrupts * kInterruptPeriod;
  for (const SceneStep& s : kSceneSequence) {
    if (!s.startName) continue;
    // A cue the music never gives leaves the scene at the end.
    EmuTime at = s.cueBefore > 0 ? t.length : kMusicAfterAnswer;
    // The first listed cue numbered cueBefore or higher wins: with cueBefore 5 and cues 4, 6, 7,
    // the scene starts at 6.
    for (const CueTime& c : song->cues) {
      if (s.cueBefore <= 0 || c.cue < s.cueBefore) continue;
      at = kMusicAfterAnswer + c.interrupts * kInterruptPeriod;
      break;
    }
    t.scenes.push_back({s.startName, s.operation, at, false});
  }
  return t;
}

}  // namespace app

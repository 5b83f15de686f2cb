/*
 * Turns a module's song times and the scene list into marks on one time axis, and converts between
 * that axis, typed text and refresh numbers. Song times come in replay interrupts, which are
 * scaled to emulated time and moved on by the delay before the music starts. The marks begin as
 * estimates in scene-list order; sceneBegan later overwrites them with positions seen in a run,
 * which sceneAt then uses.
 */
#include "app/timeline.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "shell/scene_sequence.h"

namespace app {

using namespace platform;

namespace {

constexpr EmuTime kInterruptPeriod = kTimerDivisor * kUnitsPerPitClock;
constexpr int kMostFractionDigits = 6;

// Whole digits at `at`, advancing it; false when there are none or too many to hold.
bool digits(const std::string& text, std::size_t& at, int64_t& value, int& count) {
  value = 0;
  count = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    // Nine digits keep the value below 10^9, so the multiplication by 60 for minutes cannot
    // overflow.
    if (++count > 9) return false;
    value = value * 10 + (text[at++] - '0');
  }
  return count > 0;
}

}  // namespace

int Timeline::sceneAt(EmuTime position) const {
  int at = -1;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (scenes[i].position <= position) at = int(i);
  }
  return at;
}

void Timeline::sceneBegan(const std::string& operation, EmuTime position) {
  for (SceneMark& m : scenes) {
    if (m.operation != operation) continue;
    m.position = position;
    m.exact = true;
  }
}

std::optional<Timeline> timelineOfModule(const std::string& modulePath) {
  std::optional<std::vector<uint8_t>> bytes = readFileBytes(modulePath);
  if (!bytes) return std::nullopt;
  std::optional<SongTimes> song = songTimesInModule(*bytes);
  if (!song) return std::nullopt;
  Timeline t;
  t.length = kMusicAfterAnswer + song->endInterrupts * kInterruptPeriod;
  for (const SceneStep& s : kSceneSequence) {
    if (!s.startName) continue;
    EmuTime at = kMusicAfterAnswer;
    // A scene with no cue before it keeps the music's start as its mark.
    if (s.cueBefore > 0) {
      // A cue the music never gives leaves the scene at the end.
      at = t.length;
      for (const CueTime& c : song->cues) {
        // The first listed cue at or above the wanted one counts, as in StartPoint::reachedBy.
        if (c.cue < s.cueBefore) continue;
        at = kMusicAfterAnswer + c.interrupts * kInterruptPeriod;
        break;
      }
    }
    t.scenes.push_back({s.startName, s.operation, at, false});
  }
  return t;
}

std::optional<Timeline> showTimeline(const std::string& dataDirectory) {
  return timelineOfModule((std::filesystem::path(dataDirectory) / kShowModule).string());
}

std::optional<EmuTime> parsePosition(const std::string& text) {
  std::size_t at = 0;
  int64_t first = 0, seconds = 0;
  int count = 0;
  if (!digits(text, at, first, count)) return std::nullopt;
  seconds = first;
  if (at < text.size() && text[at] == ':') {
    int64_t s = 0;
    ++at;
    // Seconds after a colon need two digits: "1:05" is 65 s, while "1:5" and "1:60" are refused.
    if (!digits(text, at, s, count) || count != 2 || s > 59) return std::nullopt;
    seconds = first * 60 + s;
  }
  EmuTime fraction = 0;
  if (at < text.size() && text[at] == '.') {
    int64_t f = 0;
    ++at;
    if (!digits(text, at, f, count) || count > kMostFractionDigits) return std::nullopt;
    EmuTime unit = kUnitsPerSecond;
    // One unit per last digit typed: for "100.25" it is a hundredth of a second, taken 25 times.
    for (int i = 0; i < count; ++i) unit /= 10;
    fraction = f * unit;
  }
  if (at != text.size()) return std::nullopt;
  return seconds * kUnitsPerSecond + fraction;
}

std::string formatPosition(EmuTime position) {
  int64_t s = position < 0 ? 0 : position / kUnitsPerSecond;
  char out[32];
  std::snprintf(out, sizeof out, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return out;
}

int64_t refreshAtPosition(EmuTime answeredAt, EmuTime position) {
  EmuTime t = answeredAt + position;
  // Rounds up to a refresh's beginning: with a period of 10, 20 gives refresh 2 and 21 gives 3.
  return (t + kRefreshPeriod - 1) / kRefreshPeriod;
}

EmuTime positionOfRefresh(EmuTime answeredAt, int64_t refresh) { return refresh * kRefreshPeriod - answeredAt; }

}  // namespace app

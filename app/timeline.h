// The show's timeline for the transport: positions are emulated time since the answer to the
// port question (shown as m:ss), the scene marks where each scene a viewer can start at
// begins, and the show's length. It is read from the module's cues and the scene list, without
// running the machine; a run that has passed a scene's beginning makes its mark exact.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/start_point.h"
#include "platform/pc/emu_time.h"

namespace app {

// From the answer to the first note: the show loads its data and starts the replay.
constexpr platform::EmuTime kMusicAfterAnswer = 941080 * (platform::kUnitsPerSecond / 1000000);

struct SceneMark {
  std::string name;             // as --scene takes it
  std::string operation;        // the event it begins with
  platform::EmuTime position;   // since the answer
  bool exact = false;           // seen in a run, not estimated from the music
};

struct Timeline {
  std::vector<SceneMark> scenes;  // in the show's order
  platform::EmuTime length = 0;   // to the end of the music

  // The scene a position lies in (the last mark at or before it); -1 before the first.
  int sceneAt(platform::EmuTime position) const;
  // Makes a mark exact once a run has seen its scene begin.
  void sceneBegan(const std::string& operation, platform::EmuTime position);
};

// Where the show reads its music, in the emulated DOS's current directory.
constexpr const char* kShowModule = "TIDEPOOL.MOD";

// Nullopt when the module cannot be read (the show then says so itself).
std::optional<Timeline> timelineOfModule(const std::string& modulePath);
// The timeline of the show's module in a data directory.
std::optional<Timeline> showTimeline(const std::string& dataDirectory);

// "1:40", "1:40.5", "100" or "100.25" as emulated time; nullopt when malformed.
std::optional<platform::EmuTime> parsePosition(const std::string& text);
// "1:40" (whole seconds, rounded down), never negative.
std::string formatPosition(platform::EmuTime position);
// The first refresh that begins at `position` or later, for a run answered at `answeredAt`.
int64_t refreshAtPosition(platform::EmuTime answeredAt, platform::EmuTime position);
// Where refresh `refresh` begins, since the answer.
platform::EmuTime positionOfRefresh(platform::EmuTime answeredAt, int64_t refresh);

}  // namespace app

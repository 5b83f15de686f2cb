// A point of the show to start watching from (--scene NAME, --from-cue N, --start-at M:SS): the
// machine runs the show as fast as it can up to there, then goes on in real time.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/emu_time.h"
#include "platform/pc/show_event.h"

namespace app {

struct StartPoint {
  std::string sceneOperation;  // "runTunnelScene": reached when that scene begins
  int cue = 0;                 // otherwise: reached when the cue value becomes this or more
  int64_t refresh = -1;        // otherwise, at 0 or more: reached when this refresh begins
  platform::EmuTime position = -1;  // otherwise, at 0 or more: this long after the port question
                                    // was answered, at the first refresh that begins there

  bool reachedBy(const platform::ShowEvent& event) const;
};

// The scene names users type, from the shell's scene list; nullopt for an unknown name.
std::optional<StartPoint> startAtScene(const std::string& name);
std::optional<StartPoint> startAtCue(int cue);
StartPoint startAtRefresh(int64_t refresh);
StartPoint startAtPosition(platform::EmuTime sinceAnswer);
// "morph, pictures, sinedots, cubes, discs, tunnel"
std::string sceneNames();
// The name a viewer knows a scene by, for messages, from the operation the trace logs it
// under: "runMorphScene" is "morph"; a scene that only runs on from the one before it has
// that one's name ("runSecondPictureScene" is "pictures"). Any other text comes back as it is.
std::string viewerSceneName(const std::string& operation);

// The cues a module gives: the values of the 8xx commands in the patterns its order list
// plays. nullopt when the file cannot be read as a module (the show then says so itself).
// The bytes of a file, read with stdio (the web page's program reads modules too, and iostreams
// would double the size of its WebAssembly); nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path);
std::optional<std::set<int>> cuesOfModule(const std::string& path);
// Null when the show reaches `point`; otherwise why it never does, for --from-cue with a cue
// that the music never gives (or a lower one only).
std::optional<std::string> unreachableCue(const StartPoint& point, const std::string& modulePath);

}  // namespace app

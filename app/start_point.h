// A point of the show to start watching from (--scene NAME, --from-cue N): the machine runs
// the show as fast as it can up to there, then goes on in real time.
#pragma once

#include <optional>
#include <string>

namespace platform {

struct StartPoint {
  std::string sceneOperation;  // "runTunnelScene": reached when that scene begins
  int cue = 0;                 // otherwise: reached when the cue value becomes this or more

  bool reachedBy(const std::string& event) const;
};

// The scene names users type, from the shell's scene list; nullopt for an unknown name.
std::optional<StartPoint> startAtScene(const std::string& name);
std::optional<StartPoint> startAtCue(int cue);
// "morph, pictures, sinedots, cubes, discs, tunnel"
std::string sceneNames();

}  // namespace platform

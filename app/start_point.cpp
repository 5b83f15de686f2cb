#include "app/start_point.h"

#include <cstdlib>

#include "shell/scene_sequence.h"

namespace platform {

namespace {

constexpr int kHighestCue = 255;
constexpr const char* kCuePrefix = "cue ";

}  // namespace

bool StartPoint::reachedBy(const std::string& event) const {
  if (!sceneOperation.empty()) return event == "scene " + sceneOperation + " begin";
  if (event.rfind(kCuePrefix, 0) != 0) return false;
  return std::atoi(event.c_str() + std::char_traits<char>::length(kCuePrefix)) >= cue;
}

std::optional<StartPoint> startAtScene(const std::string& name) {
  for (const SceneStep& s : kSceneSequence) {
    if (s.startName && name == s.startName) return StartPoint{s.operation, 0};
  }
  return std::nullopt;
}

std::optional<StartPoint> startAtCue(int cue) {
  if (cue < 1 || cue > kHighestCue) return std::nullopt;
  return StartPoint{"", cue};
}

std::string sceneNames() {
  std::string out;
  for (const SceneStep& s : kSceneSequence) {
    if (!s.startName) continue;
    if (!out.empty()) out += ", ";
    out += s.startName;
  }
  return out;
}

}  // namespace platform

#include "app/start_point.h"

#include <array>
#include <cstdlib>

namespace platform {

namespace {

struct SceneName {
  const char* name;
  const char* operation;
};

// The picture scenes run as a pair; "pictures" starts at the first of them.
constexpr std::array<SceneName, 6> kScenes = {{
    {"morph", "runMorphScene"},
    {"pictures", "runFirstPictureScene"},
    {"sinedots", "runSineDotScene"},
    {"cubes", "runVectorObjectScene"},
    {"discs", "runDiscScene"},
    {"tunnel", "runTunnelScene"},
}};

constexpr int kHighestCue = 255;
constexpr const char* kCuePrefix = "cue ";

}  // namespace

bool StartPoint::reachedBy(const std::string& event) const {
  if (!sceneOperation.empty()) return event == "scene " + sceneOperation + " begin";
  if (event.rfind(kCuePrefix, 0) != 0) return false;
  return std::atoi(event.c_str() + std::char_traits<char>::length(kCuePrefix)) >= cue;
}

std::optional<StartPoint> startAtScene(const std::string& name) {
  for (const SceneName& s : kScenes) {
    if (name == s.name) return StartPoint{s.operation, 0};
  }
  return std::nullopt;
}

std::optional<StartPoint> startAtCue(int cue) {
  if (cue < 1 || cue > kHighestCue) return std::nullopt;
  return StartPoint{"", cue};
}

std::string sceneNames() {
  std::string out;
  for (const SceneName& s : kScenes) {
    if (!out.empty()) out += ", ";
    out += s.name;
  }
  return out;
}

}  // namespace platform

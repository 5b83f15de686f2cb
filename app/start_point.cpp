#include "app/start_point.h"

#include <cstdlib>
#include <exception>

#include "tools/music/mod_file.h"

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

std::optional<std::set<int>> cuesOfModule(const std::string& path) {
  constexpr uint8_t kCueCommand = 8;
  try {
    music::Module module = music::readMod(music::readFileBytes(path));
    std::set<int> cues;
    for (uint8_t order : module.orders) {
      if (order >= module.patterns.size()) continue;
      for (const music::Cell& cell : module.patterns[order].cells) {
        if (cell.command == kCueCommand) cues.insert(cell.param);
      }
    }
    return cues;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> unreachableCue(const StartPoint& point, const std::string& modulePath) {
  if (!point.sceneOperation.empty()) return std::nullopt;
  std::optional<std::set<int>> cues = cuesOfModule(modulePath);
  if (!cues || (!cues->empty() && *cues->rbegin() >= point.cue)) return std::nullopt;
  std::string given;
  for (int c : *cues) given += (given.empty() ? "" : " ") + std::to_string(c);
  return "the music never gives cue " + std::to_string(point.cue) + " (its cues: " + (given.empty() ? "none" : given) + ")";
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

std::string viewerSceneName(const std::string& operation) {
  const char* named = nullptr;
  for (const SceneStep& s : kSceneSequence) {
    if (s.startName) named = s.startName;
    if (operation == s.operation && named) return named;
  }
  return operation;
}

}  // namespace platform

/*
 * Builds the points a show can start from and decides when a show event reaches one, with file
 * reading and scene naming beside it. Each start function fills one kind of target and leaves the
 * others at values that mean unset; reachedBy looks at scene and cue targets alone. unreachableCue
 * holds a cue target against the module's own cues.
 */
#include "app/start_point.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/module_loader.h"
#include "shell/scene_sequence.h"

namespace app {

namespace {

constexpr int kHighestCue = 255;

}  // namespace

bool StartPoint::reachedBy(const platform::ShowEvent& event) const {
  using Kind = platform::ShowEvent::Kind;
  if (!sceneOperation.empty()) return event.kind == Kind::SceneBegin && event.text == sceneOperation;
  // A refresh or position target has cue 0; without the first test a cue event numbered 0 or more
  // would match it.
  return cue > 0 && event.kind == Kind::Cue && event.number >= cue;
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

StartPoint startAtRefresh(int64_t refresh) { return StartPoint{"", 0, refresh}; }

StartPoint startAtPosition(platform::EmuTime sinceAnswer) { return StartPoint{"", 0, -1, sinceAnswer}; }

std::optional<std::vector<uint8_t>> readFileBytes(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread gives 0 both at the end and on an error, so only this tells a whole file from a cut one;
  // it must come before fclose.
  bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

std::optional<std::set<int>> cuesOfModule(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  return cuesInModule(*bytes);
}

std::optional<std::string> unreachableCue(const StartPoint& point, const std::string& modulePath) {
  if (!point.sceneOperation.empty() || point.cue <= 0) return std::nullopt;
  std::optional<std::set<int>> cues = cuesOfModule(modulePath);
  // The set is ordered, so its last cue decides: with cues 1, 2 and 5, a start at 4 is reached at
  // 5, but one at 6 is not.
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
    // Updated before the comparison, so a step with a name of its own gets that one, and one
    // without keeps the last name seen.
    if (s.startName) named = s.startName;
    if (operation == s.operation && named) return named;
  }
  return operation;
}

}  // namespace app

// The show's scenes in their order: the one list that both the show and the launcher's start
// points read.
#pragma once

#include <array>

struct SceneStep {
  const char* operation;  // "runTunnelScene": the trace logs the scene under this name
  const char* startName;  // "tunnel": what a viewer types to start watching there; nullptr
                          // where the scene only runs on from the one before it
  int cueBefore;          // the cue that ends the scene before it (0: the music's start), by
                          // which a timeline places a scene with a start name
  void (*run)();
};

extern const std::array<SceneStep, 7> kSceneSequence;

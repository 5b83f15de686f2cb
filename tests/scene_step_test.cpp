// Page Up and Page Down on a timeline: the next scene's mark, the current scene's beginning
// again or the one before it, the show's start, and nothing past the last scene.
#include "app/scene_step.h"

#include <gtest/gtest.h>

namespace {

using app::sceneStep;
using platform::kUnitsPerSecond;

constexpr platform::EmuTime kSecond = kUnitsPerSecond;

app::Timeline threeScenes() {
  app::Timeline t;
  t.scenes = {{"morph", "runMorphScene", 1 * kSecond}, {"pictures", "runPictureScene", 20 * kSecond},
              {"tunnel", "runTunnelScene", 60 * kSecond}};
  t.length = 90 * kSecond;
  return t;
}

TEST(SceneStep, GoesToTheMarkAViewerExpects) {
  const app::Timeline t = threeScenes();
  struct Case {
    double seconds;
    int step;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {0.5, 1, 0, "before the first scene: the first"},
      {0.5, -1, -1, "before the first scene, back: the show's start"},
      {25, 1, 2, "in the second: the third"},
      {25, -1, 1, "well into the second: its own beginning"},
      {21, -1, 0, "just after the second began: the first"},
      {20, -1, 0, "at the second's mark: the first"},
      {2, -1, -1, "just into the first, back: the show's start"},
      {70, 1, 3, "in the last: none"},
      {70, 2, 3, "beyond the last: none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sceneStep(t, platform::EmuTime(c.seconds * double(kSecond)), c.step), c.expected) << c.why;
  }
}

}  // namespace

// Where a start point of --scene or --from-cue is reached in the show's events.
#include <gtest/gtest.h>

#include "app/start_point.h"

namespace {

// Messages name scenes as --scene does: every operation of the show has a viewer's name, and
// the name leads back to the scene (or to the one it runs on from).
TEST(StartPoint, MessagesNameScenesAsViewersDo) {
  const std::pair<const char*, const char*> cases[] = {
      {"runMorphScene", "morph"},          {"runFirstPictureScene", "pictures"},
      {"runSecondPictureScene", "pictures"}, {"runSineDotScene", "sinedots"},
      {"runVectorObjectScene", "cubes"},   {"runDiscScene", "discs"},
      {"runTunnelScene", "tunnel"},        {"between scenes", "between scenes"},
  };
  for (const auto& [operation, name] : cases) EXPECT_EQ(platform::viewerSceneName(operation), name);
}

TEST(StartPoint, ScenesBeginAndCuesReach) {
  struct Case {
    const char* name;
    const char* event;
    bool reached;
  };
  const Case cases[] = {
      {"morph", "scene runMorphScene begin", true},
      {"pictures", "scene runFirstPictureScene begin", true},
      {"pictures", "scene runSecondPictureScene begin", false},
      {"sinedots", "scene runSineDotScene begin", true},
      {"cubes", "scene runVectorObjectScene begin", true},
      {"discs", "scene runDiscScene begin", true},
      {"tunnel", "scene runTunnelScene begin", true},
      {"tunnel", "scene runTunnelScene end", false},
      {"tunnel", "scene runDiscScene begin", false},
  };
  for (const Case& c : cases) {
    auto point = platform::startAtScene(c.name);
    ASSERT_TRUE(point) << c.name;
    EXPECT_EQ(point->reachedBy(c.event), c.reached) << c.name << " / " << c.event;
  }
  EXPECT_FALSE(platform::startAtScene("title"));
  EXPECT_FALSE(platform::startAtScene("runTunnelScene"));

  auto cue = platform::startAtCue(14);
  ASSERT_TRUE(cue);
  EXPECT_FALSE(cue->reachedBy("cue 13"));
  EXPECT_TRUE(cue->reachedBy("cue 14"));
  EXPECT_TRUE(cue->reachedBy("cue 20")) << "a cue beyond the point has passed it";
  EXPECT_FALSE(cue->reachedBy("scene runSineDotScene begin"));
  EXPECT_FALSE(platform::startAtCue(0));
  EXPECT_FALSE(platform::startAtCue(256));
}

}  // namespace

// Where a start point of --scene or --from-cue is reached in the show's events.
#include <gtest/gtest.h>

#include "app/start_point.h"

namespace {

using Kind = platform::ShowEvent::Kind;

// The number stays 0 because a scene event is told apart by its kind and its operation text.
platform::ShowEvent scene(const char* operation, bool begins) {
  return {begins ? Kind::SceneBegin : Kind::SceneEnd, 0, operation};
}
platform::ShowEvent cue(int n) { return {Kind::Cue, n, {}}; }

// Messages name scenes as --scene does: every operation of the show has a viewer's name, and
// the name leads back to the scene (or to the one it runs on from).
TEST(StartPoint, MessagesNameScenesAsViewersDo) {
  // Both picture operations share one name, so the mapping cannot be reversed to a single
  // operation. Text that is no operation, such as "between scenes", comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"runMorphScene", "morph"},          {"runFirstPictureScene", "pictures"},
      {"runSecondPictureScene", "pictures"}, {"runSineDotScene", "sinedots"},
      {"runVectorObjectScene", "cubes"},   {"runDiscScene", "discs"},
      {"runTunnelScene", "tunnel"},        {"between scenes", "between scenes"},
  };
  for (const auto& [operation, name] : cases) EXPECT_EQ(app::viewerSceneName(operation), name);
}

TEST(StartPoint, ScenesBeginAndCuesReach) {
  struct Case {
    const char* name;
    platform::ShowEvent event;
    bool reached;
  };
  // A scene point needs both the right operation and its beginning: the end of runTunnelScene does
  // not reach "tunnel", nor does a cue. "pictures" is reached at the first picture scene only, not
  // at the second.
  const Case cases[] = {
      {"morph", scene("runMorphScene", true), true},
      {"pictures", scene("runFirstPictureScene", true), true},
      {"pictures", scene("runSecondPictureScene", true), false},
      {"sinedots", scene("runSineDotScene", true), true},
      {"cubes", scene("runVectorObjectScene", true), true},
      {"discs", scene("runDiscScene", true), true},
      {"tunnel", scene("runTunnelScene", true), true},
      {"tunnel", scene("runTunnelScene", false), false},
      {"tunnel", scene("runDiscScene", true), false},
      {"tunnel", cue(40), false},
  };
  for (const Case& c : cases) {
    auto point = app::startAtScene(c.name);
    ASSERT_TRUE(point) << c.name;
    EXPECT_EQ(point->reachedBy(c.event), c.reached) << c.name << " / " << int(c.event.kind) << " " << c.event.text;
  }
  // Only viewers' names are accepted, so an operation's own name gives an empty result just as an
  // unknown one does.
  EXPECT_FALSE(app::startAtScene("title"));
  EXPECT_FALSE(app::startAtScene("runTunnelScene"));

  auto at14 = app::startAtCue(14);
  ASSERT_TRUE(at14);
  EXPECT_FALSE(at14->reachedBy(cue(13)));
  EXPECT_TRUE(at14->reachedBy(cue(14)));
  EXPECT_TRUE(at14->reachedBy(cue(20))) << "a cue beyond the point has passed it";
  EXPECT_FALSE(at14->reachedBy(scene("runSineDotScene", true)));
  // The key event carries the same number, 14, so its kind alone must rule it out.
  EXPECT_FALSE(at14->reachedBy({Kind::Key, 14, {}})) << "only a cue reaches a cue";
  // Numbers 0 and 256 yield no point, which is why the result for 14 is tested before it is
  // dereferenced.
  EXPECT_FALSE(app::startAtCue(0));
  EXPECT_FALSE(app::startAtCue(256));
  EXPECT_FALSE(app::startAtRefresh(100).reachedBy(cue(1))) << "a refresh is reached by the clock, not by an event";
}

}  // namespace

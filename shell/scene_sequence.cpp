#include <string>

#include "platform/pc.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "shell/entry.h"

namespace {

// Each scene is logged as it begins and ends, under the name of its operation.
void runScene(const char* name, void (*scene)()) {
  pc::trace((std::string("scene ") + name + " begin").c_str());
  scene();
  pc::trace((std::string("scene ") + name + " end").c_str());
}

}  // namespace

// The show, in order: morph, first picture, second picture, sine dots, vector object, discs,
// tunnel. Each scene joins here when it exists.
void runSceneSequence() {
  runScene("runMorphScene", runMorphScene);
  runScene("runFirstPictureScene", runFirstPictureScene);
  runScene("runSecondPictureScene", runSecondPictureScene);
  runScene("runTunnelScene", runTunnelScene);
}

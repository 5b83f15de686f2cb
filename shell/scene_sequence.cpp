#include <string>

#include "platform/pc/pc.h"
#include "scenes/cubes/vector_object_scene.h"
#include "scenes/discs/disc_scene.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/sinedots/sine_dot_scene.h"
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
// tunnel.
void runSceneSequence() {
  runScene("runMorphScene", runMorphScene);
  runScene("runFirstPictureScene", runFirstPictureScene);
  runScene("runSecondPictureScene", runSecondPictureScene);
  runScene("runSineDotScene", runSineDotScene);
  runScene("runVectorObjectScene", runVectorObjectScene);
  runScene("runDiscScene", runDiscScene);
  runScene("runTunnelScene", runTunnelScene);
}

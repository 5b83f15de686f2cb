#include "shell/scene_sequence.h"

#include <string>

#include "platform/pc/pc.h"
#include "scenes/cubes/vector_object_scene.h"
#include "scenes/discs/disc_scene.h"
#include "scenes/morph/morph_scene.h"
#include "scenes/pictures/picture_scenes.h"
#include "scenes/sinedots/sine_dot_scene.h"
#include "scenes/tunnel/tunnel_scene.h"
#include "shell/entry.h"

// The two pictures run as a pair: a viewer starts at the first.
const std::array<SceneStep, 7> kSceneSequence = {{
    {"runMorphScene", "morph", 0, runMorphScene},
    {"runFirstPictureScene", "pictures", 9, runFirstPictureScene},
    {"runSecondPictureScene", nullptr, 0, runSecondPictureScene},
    {"runSineDotScene", "sinedots", 13, runSineDotScene},
    {"runVectorObjectScene", "cubes", 17, runVectorObjectScene},
    {"runDiscScene", "discs", 18, runDiscScene},
    {"runTunnelScene", "tunnel", 19, runTunnelScene},
}};

// Each scene is logged as it begins and ends, under the name of its operation.
void runSceneSequence() {
  for (const SceneStep& scene : kSceneSequence) {
    pc::reportScene(scene.operation, true);
    scene.run();
    pc::reportScene(scene.operation, false);
  }
}

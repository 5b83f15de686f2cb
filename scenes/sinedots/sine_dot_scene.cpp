#include "scenes/sinedots/sine_dot_scene.h"

#include "runtime/cues.h"
#include "scenes/sinedots/sine_dots.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

constexpr uint8_t kFirstEndCue = 14;  // variant v ends on cue 13 + v

}  // namespace

void runSineDotScene() {
  buildSineTable(true);
  setUnchained320x400();
  obtainDotTables();
  for (int variant = 1; variant <= kDotVariants; ++variant) {
    const uint8_t endCue = uint8_t(kFirstEndCue - 1 + variant);
    setUpDotVariant(variant);
    // Motion and conversion before the wait, so that stamping starts with the retrace.
    do {
      updateDots();
      placeDots();
      waitVerticalRetrace();
      stampDots();
    } while (currentCue() != endCue);
    // The inverting fade to black clears the picture for the next variant; the last one fades
    // toward violet and leaves its picture for the next scene to replace.
    if (variant < kDotVariants) {
      invertThenFadeToBlack();
    } else {
      invertThenFadeToViolet();
    }
  }
  releaseDotTables();
}

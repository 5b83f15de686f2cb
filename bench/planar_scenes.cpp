// The work of one frame of each planar scene, without its retrace wait, in microseconds: a
// refresh lasts 800 x 449 / 25.175 MHz = 14267 us, and a frame must fit well inside it.
#include <benchmark/benchmark.h>

#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "scenes/cubes/cube_object.h"
#include "scenes/cubes/face_outline.h"
#include "scenes/cubes/vector_object_scene.h"
#include "scenes/discs/disc_scene.h"
#include "scenes/sinedots/sine_dots.h"
#include "video/screen.h"
#include "video/sine_table.h"

namespace {

// A machine with the program's memory and the sine block, as the shell leaves them.
struct Machine {
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  Machine() {
    startResidentMemory();
    sineBlock = allocBlock(kSineBlockParagraphs);
  }
};

// updateDots, placeDots and stampDots of a variant (1: 256 points, 2: 64, 3: 128).
void BM_SineDotFrame(benchmark::State& state) {
  Machine m;
  buildSineTable(true);
  setUnchained320x400();
  obtainDotTables();
  setUpDotVariant(int(state.range(0)));
  for (auto _ : state) {
    updateDots();
    placeDots();
    stampDots();
  }
}
BENCHMARK(BM_SineDotFrame)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// All 18 faces at the steady distance: draw, fill, copy and flip, rotate, project, script.
void BM_VectorObjectFrame(benchmark::State& state) {
  Machine m;
  buildSineTable(false);
  setMode0Dh();
  resetVectorObject();
  cueValue = 0;
  while (vectorObject.objectFrameCount < 300) {
    rotateObject();
    projectObject();
    advanceObjectScript();
  }
  for (auto _ : state) {
    drawObjectFaces();
    xorFillDown(objectBuffers[0]);
    xorFillDown(objectBuffers[1]);
    showBitPlanes();
    rotateObject();
    projectObject();
    turnObject();
    vectorObject.objectFrameCount = 300;  // steady turning, never the exit
    advanceObjectScript();
  }
}
BENCHMARK(BM_VectorObjectFrame)->Unit(benchmark::kMicrosecond);

// 45 discs: clear, place, toggle, fill, display start, palette phase and plane copy.
void BM_DiscFrame(benchmark::State& state) {
  Machine m;
  setMode0Dh();
  buildDiscSpanTable();
  resetDiscScene();
  for (auto _ : state) {
    clearBitPlane(discBuffer);
    placeDiscs();
    for (const DiscPosition& p : discPositions) toggleDisc(p);
    xorFillDown(discBuffer);
    setDisplayStart(0);
    showDiscFrame();
  }
}
BENCHMARK(BM_DiscFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

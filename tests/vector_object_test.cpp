// The filled vector object scene: edges, faces and their fill, the script, and the scene with
// its page flips on the exact machine.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "scenes/cubes/cube_object.h"
#include "scenes/cubes/face_outline.h"
#include "scenes/cubes/vector_object_scene.h"
#include "tests/support/scripted_cues.h"
#include "video/sine_table.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels setPixels(const BitPlaneBuffer& b) {
  Pixels out;
  for (int y = 0; y < kBitPlaneHeight; ++y) {
    for (int x = 0; x < kBitPlaneWidth; ++x) {
      if (pixelSet(b, x, y)) out.insert({x, y});
    }
  }
  return out;
}

void clearBuffers() {
  clearBitPlane(objectBuffers[0]);
  clearBitPlane(objectBuffers[1]);
}

Pixels row(int y, int firstColumn, int lastColumn) {
  Pixels out;
  for (int x = firstColumn; x <= lastColumn; ++x) out.insert({x, y});
  return out;
}

// Projected points are screen pixels offset by (120, 150).
TEST(ToggleEdge, OnePixelPerColumnClippedToTheWindow) {
  struct Case {
    const char* what;
    ProjectedVertex p, q;
    EdgeTarget target;
    Pixels expected;
  };
  const std::vector<Case> cases = {
      {"same x", {200, 200}, {200, 300}, EdgeTarget::both, {}},
      {"larger x at 120", {100, 200}, {120, 260}, EdgeTarget::both, {}},
      {"smaller x above 460", {461, 200}, {500, 260}, EdgeTarget::both, {}},
      {"larger x 121: column 0 only", {100, 200}, {121, 200}, EdgeTarget::buffer0, {{0, 50}}},
      {"starts left: whole rows skipped, no fraction", {100, 150}, {130, 170}, EdgeTarget::buffer1,
       {{0, 13}, {1, 13}, {2, 14}, {3, 14}, {4, 15}, {5, 16}, {6, 16}, {7, 17}, {8, 18}, {9, 18}}},
      {"given right to left, going up", {134, 196}, {130, 200}, EdgeTarget::both, {{10, 50}, {11, 49}, {12, 48}, {13, 47}}},
      {"above the window folds onto row 0", {130, -19}, {135, 149}, EdgeTarget::buffer0, row(0, 10, 14)},
      {"row 149 is row 0", {130, 149}, {132, 149}, EdgeTarget::buffer0, row(0, 10, 11)},
      {"row 349 is the last row", {130, 349}, {133, 350}, EdgeTarget::buffer0, row(199, 10, 12)},
      {"row 350 is dropped", {130, 350}, {133, 360}, EdgeTarget::buffer0, {}},
      {"600 rows in 3 columns", {130, -10}, {133, 590}, EdgeTarget::buffer0, {{10, 0}, {11, 40}}},
      {"columns right of 319 dropped", {430, 200}, {445, 200}, EdgeTarget::buffer1, row(50, 310, 319)},
  };
  for (const Case& c : cases) {
    clearBuffers();
    toggleEdge(c.p, c.q, c.target);
    const uint8_t bits = uint8_t(c.target);
    EXPECT_EQ(setPixels(objectBuffers[0]), bits & 1 ? c.expected : Pixels{}) << c.what;
    EXPECT_EQ(setPixels(objectBuffers[1]), bits & 2 ? c.expected : Pixels{}) << c.what;
  }
}

// A face with corners at these screen pixels, listed so that it faces the viewer.
ObjectFace square(uint8_t colourCode, std::vector<ProjectedVertex>& points, int left, int top, int right, int bottom) {
  const uint8_t first = uint8_t(points.size());
  for (auto [x, y] : {std::pair{left, top}, {left, bottom}, {right, bottom}, {right, top}}) {
    points.push_back({int16_t(x + 120), int16_t(y + 150)});
  }
  return {colourCode, 4, {first, uint8_t(first + 1), uint8_t(first + 2), uint8_t(first + 3)}, {0, 1, 2}};
}

uint8_t pixelValue(int x, int y) { return uint8_t(pixelSet(objectBuffers[0], x, y) | pixelSet(objectBuffers[1], x, y) << 1); }

void drawAndFill(const std::vector<ObjectFace>& faces, const std::vector<ProjectedVertex>& points) {
  clearBuffers();
  for (const ObjectFace& f : faces) drawFace(f, points.data(), int(points.size()));
  xorFillDown(objectBuffers[0]);
  xorFillDown(objectBuffers[1]);
}

TEST(ObjectFaces, FaceReachingAboveTheWindowFillsFromRowZero) {
  std::vector<ProjectedVertex> points;
  const ObjectFace f = square(2, points, 80, -50, 180, 100);
  drawAndFill({f}, points);
  Pixels expected;
  for (int y = 0; y < 100; ++y) expected.merge(row(y, 80, 179));
  EXPECT_EQ(setPixels(objectBuffers[0]), expected);
  EXPECT_TRUE(setPixels(objectBuffers[1]).empty());
}

TEST(ObjectFaces, FacesTurnedAwayAreSkippedAndEdgeOnIsDrawn) {
  std::vector<ProjectedVertex> points;
  ObjectFace front = square(1, points, 10, 10, 40, 40);
  ObjectFace back = front;
  back.orientation = {2, 1, 0};
  // P, Q, R on one line: the visibility value is 0, and the fourth corner makes it a triangle.
  points.push_back({200, 200});
  points.push_back({210, 200});
  points.push_back({220, 200});
  points.push_back({210, 220});
  const ObjectFace edgeOn = {1, 4, {4, 5, 6, 7}, {0, 1, 2}};
  struct Case {
    const ObjectFace* face;
    bool drawn;
  } cases[] = {{&front, true}, {&back, false}, {&edgeOn, true}};
  for (const Case& c : cases) {
    drawAndFill({*c.face}, points);
    EXPECT_EQ(setPixels(objectBuffers[1]).empty(), !c.drawn) << int(c.face - &front);
  }
}

TEST(ObjectFaces, OverlapsCombineByExclusiveOr) {
  std::vector<ProjectedVertex> points;
  const ObjectFace a2 = square(2, points, 0, 0, 100, 100);
  const ObjectFace b2 = square(2, points, 50, 50, 150, 150);
  const ObjectFace b1 = square(1, points, 50, 50, 150, 150);
  const ObjectFace b0 = square(0, points, 50, 50, 150, 150);
  const ObjectFace b3 = square(7, points, 50, 50, 150, 150);
  struct Case {
    std::vector<ObjectFace> faces;
    uint8_t onlyA, overlap, onlyB;
  } cases[] = {
      {{a2, a2}, 0, 0, 0},  // the same colour-code-2 face twice cancels
      {{a2, b2}, 1, 0, 1}, {{a2, b1}, 1, 3, 2}, {{a2, b0}, 1, 3, 2}, {{a2, b3}, 1, 2, 3},
  };
  for (const Case& c : cases) {
    drawAndFill(c.faces, points);
    EXPECT_EQ(pixelValue(20, 20), c.onlyA) << int(&c - cases);
    EXPECT_EQ(pixelValue(70, 70), c.overlap) << int(&c - cases);
    EXPECT_EQ(pixelValue(120, 120), c.onlyB) << int(&c - cases);
    EXPECT_EQ(pixelValue(160, 20), 0) << int(&c - cases);
  }
}

// The script on its own, with the projection of every frame all zeros so that the shifts show.
struct ScriptRun {
  int lastFrame = 0;
  std::vector<VectorObjectState> after;     // state after frame f at index f
  std::vector<std::array<int, 3>> shifts;   // x of vertices 0, 8 and 16 after frame f
};

ScriptRun runScript(int cueFrame, int frames = 6000) {
  resetVectorObject();
  cueValue = 0;
  ScriptRun run;
  run.after.push_back(vectorObject);
  run.shifts.push_back({0, 0, 0});
  for (int f = 1; f <= frames; ++f) {
    if (f == cueFrame) cueValue = 18;
    projectedVertices = {};
    const bool over = advanceObjectScript();
    run.after.push_back(vectorObject);
    run.shifts.push_back({projectedVertices[0].x, projectedVertices[8].x, projectedVertices[16].x});
    if (over) {
      run.lastFrame = f;
      break;
    }
  }
  cueValue = 0;
  return run;
}

TEST(ObjectScript, RecedeSlideInApproach) {
  const ScriptRun run = runScript(0, 300);
  ASSERT_EQ(run.lastFrame, 0);
  for (int f = 1; f <= 300; ++f) {
    const VectorObjectState& s = run.after[std::size_t(f)];
    const int distance = f <= 56 ? 450 + 10 * f : f < 200 ? 1010 : f <= 235 ? 1010 - 10 * (f - 199) : 650;
    const int split = f <= 56 ? 321 : f <= 163 ? 321 - 3 * (f - 56) : 0;
    ASSERT_EQ(s.objectDistance, distance) << f;
    ASSERT_EQ(s.splitOffset, split) << f;
    ASSERT_EQ(s.faceCount, f < 56 ? 6 : 18) << f;
    ASSERT_EQ(s.objectFrameCount, f) << f;
    // The side cubes get the offset the frame started with; the big cube stays.
    const int before = run.after[std::size_t(f - 1)].splitOffset;
    ASSERT_EQ(run.shifts[std::size_t(f)], (std::array<int, 3>{0, before, -before})) << f;
  }
}

TEST(ObjectScript, CueEighteenStartsTheExitFromWhereTheSlideInIs) {
  struct Case {
    int cueFrame;
    int lastFrame;
  } cases[] = {
      {10, 11},     // offset 321, above 200: a single exit step
      {100, 115},   // offset 186 after the last slide-in step: 15 exit steps
      {300, 501},   // offset 0: 201 exit steps
      {0, 5900},    // no cue: the exit starts by itself when the count reaches 5700
  };
  for (const Case& c : cases) {
    const ScriptRun run = runScript(c.cueFrame);
    EXPECT_EQ(run.lastFrame, c.lastFrame) << c.cueFrame;
    const int exitSteps = run.lastFrame - (c.cueFrame ? c.cueFrame : 5699);
    const VectorObjectState& start = run.after[std::size_t(run.lastFrame - exitSteps)];
    EXPECT_EQ(run.after.back().objectDistance, start.objectDistance + 13 * exitSteps) << c.cueFrame;
  }
  // Cue at frame 100: the next frame still slides the side cubes in (by 189) and takes its first
  // exit step (186); from then on everything moves together.
  const ScriptRun run = runScript(100);
  EXPECT_EQ(run.shifts[101], (std::array<int, 3>{186, 189 + 186, -189 + 186}));
  EXPECT_EQ(run.shifts[102], (std::array<int, 3>{187, 187, 187}));
  EXPECT_EQ(run.shifts[115], (std::array<int, 3>{200, 200, 200}));
}

// At every retrace: the page on display, and whether it is blank.
class PageProbe : public platform::FrameListener {
 public:
  explicit PageProbe(platform::Machine& m) : machine_(m) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t, const platform::VgaPicture&) override {
    const platform::Vga& vga = machine_.vga();
    if (vga.biosMode() != 0x0D || vga.dac[2] != 20) return;  // not yet this scene's mode and colours
    const uint16_t start = vga.latchedStart();
    bool blank = true;
    for (int p = 0; p < 2; ++p) {
      for (int i = 0; i < 8000; ++i) blank &= vga.planes[std::size_t(p)][std::size_t(start + i)] == 0;
    }
    shown.push_back({start, blank});
  }
  std::vector<std::pair<uint16_t, bool>> shown;

 private:
  platform::Machine& machine_;
};

TEST(VectorObjectScene, FlipsBetweenTwoPagesUntilTheExitIsOver) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  ASSERT_TRUE(startResidentMemory().ok);
  sineBlock = allocBlock(kSineBlockParagraphs);
  PageProbe probe(machine);
  machine.addFrameListener(&probe);
  testing_support::ScriptedCueSource cues({{3, 18}});
  runVectorObjectScene();

  // Cue 18 at 3 s, then one frame to see it and 201 exit steps.
  const double end = double(machine.now()) / platform::kUnitsPerSecond;
  EXPECT_NEAR(end, 3 + 202 / 70.086, 2 / 70.0);
  ASSERT_GT(probe.shown.size(), 200u);
  std::size_t first = 0;
  while (first < probe.shown.size() && probe.shown[first].first != 8000) ++first;
  ASSERT_LT(first, 3u);
  EXPECT_TRUE(probe.shown[first].second) << "the first frame shows only the background";
  for (std::size_t i = first + 1; i < probe.shown.size(); ++i) {
    ASSERT_EQ(probe.shown[i].first, (i - first) % 2 ? 0 : 8000) << i;
    // Drawn from the second frame on, until the exit has slid the object out to the right.
    if (i < first + 150) {
      ASSERT_FALSE(probe.shown[i].second) << i;
    }
  }
  EXPECT_TRUE(probe.shown.back().second);
  for (int p = 2; p < 4; ++p) {
    for (uint8_t b : machine.vga().planes[std::size_t(p)]) ASSERT_EQ(b, 0) << "plane " << p;
  }
}

}  // namespace

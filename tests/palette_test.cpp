// Palette transitions: their step sequences and end states, read from the DAC at each retrace.
#include <gtest/gtest.h>

#include <functional>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/pc.h"
#include "tests/support/test_machine.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/title_picture.h"

namespace {

// Takes a copy of the DAC at the start of every retrace: the state after the previous step.
class DacRecorder : public platform::FrameListener {
 public:
  explicit DacRecorder(platform::Machine& m) : machine_(m) {}
  bool wantsPictures() const override { return false; }
  // The DAC is copied rather than referenced, because the next step overwrites it. Each entry
  // therefore keeps the 768 components as they stood at that retrace.
  void onRefreshEnd(int64_t, const platform::VgaPicture&) override { steps.push_back(machine_.vga().dac); }
  std::vector<std::array<uint8_t, 768>> steps;

 private:
  platform::Machine& machine_;
};

class PaletteTest : public ::testing::Test {
 protected:
  // Order matters here: the scope and the recorder both refer to the machine, so it is declared
  // first, which builds it before them and destroys it after them.
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  DacRecorder recorder{machine};

  void SetUp() override {
    setMode13h();
    machine.addFrameListener(&recorder);
  }
  Palette dac() {
    Palette p;
    // Reading back through readDac gives what the hardware kept, six bits per component, and not
    // what a transition meant to write.
    readDac(0, p.data(), 256);
    return p;
  }
  // Component i belongs to palette entry i / 3, and i % 3 picks red, green or blue, so i = 300 is
  // the red of entry 100.
  void load(const std::function<uint8_t(int)>& component) {
    Palette p;
    for (int i = 0; i < 768; ++i) p[std::size_t(i)] = component(i);
    loadPalette(p);
  }
  // Component i after each step (the first entry is the state before the first step).
  std::vector<int> course(int i) {
    std::vector<int> v;
    for (const auto& s : recorder.steps) v.push_back(s[std::size_t(i)]);
    // A recorded copy shows the state before the step that follows it, so nothing recorded holds
    // the result of the last step. Reading the DAC now adds it: 32 retraces give 33 entries.
    v.push_back(dac()[std::size_t(i)]);
    return v;
  }
  // Clearing the steps first makes index 0 of course() the first retrace of this transition. Call
  // course() before the next transition, which drops these records.
  int64_t refreshesDuring(const std::function<void()>& transition) {
    recorder.steps.clear();
    int64_t before = machine.refresh();
    transition();
    return machine.refresh() - before;
  }
};

TEST_F(PaletteTest, DacKeepsTheLowSixBits) {
  // 64 is 1000000 in binary and loses its only set bit, 65 keeps 1, and 127 keeps 63.
  uint8_t in[3] = {64, 65, 127}, out[3];
  writeDac(9, in, 1);
  readDac(9, out, 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 63);
}

TEST_F(PaletteTest, FadeToBlackAndClear) {
  // Component 63 starts at 63, the longest way to black, so its course falls by one per step:
  // entry 62 holds 1 and entry 63 holds 0.
  load([](int i) { return uint8_t(i % 64); });
  pc::vgaFill(0, 7, 64000);
  EXPECT_EQ(refreshesDuring(fadeToBlackAndClear), 65);
  for (uint8_t c : dac()) ASSERT_EQ(c, 0);
  EXPECT_EQ(course(63)[63], 0) << "a component of 63 is black after step 63";
  EXPECT_EQ(course(63)[62], 1);
  // A stride of 997 is no multiple of the 320-byte row, so the 65 samples move through different
  // columns instead of testing one.
  for (uint32_t a = 0; a < 64000; a += 997) ASSERT_EQ(pc::vgaRead(a), 0) << a;
}

// Components fall by 2 per step and stop at the target. From 63, target 0 passes through 61, 59
// and so on to 1, and the 32nd step ends at 0. Target 62 is reached in the first step, without
// dropping to 61 and coming back.
TEST_F(PaletteTest, FadeFromWhiteCourses) {
  struct Case {
    uint8_t target;
    std::vector<int> course;
  };
  std::vector<int> toZero;
  for (int c = 63; c >= 1; c -= 2) toZero.push_back(c);
  toZero.push_back(0);
  std::vector<int> to62(33, 62);
  to62[0] = 63;
  std::vector<int> to61(33, 61);
  to61[0] = 63;
  Case cases[] = {{0, toZero}, {62, to62}, {61, to61}};
  for (const Case& c : cases) {
    Palette target;
    target.fill(c.target);
    fillDac(63);
    EXPECT_EQ(refreshesDuring([&] { fadeFromWhite(target); }), 32);
    EXPECT_EQ(course(300), c.course) << int(c.target);
    EXPECT_EQ(dac(), target);
  }
}

TEST_F(PaletteTest, InversionsEndWhereTheySay) {
  load([](int i) { return uint8_t((i * 7) % 64); });
  EXPECT_EQ(refreshesDuring(invertThenFadeToViolet), 65);
  // The start values differ from entry to entry, so a single end colour for all 256 entries shows
  // that the fade does not depend on what was loaded.
  for (int e = 0; e < 256; ++e) {
    ASSERT_EQ(dac()[std::size_t(e * 3)], 20) << e;
    ASSERT_EQ(dac()[std::size_t(e * 3 + 1)], 0) << e;
    ASSERT_EQ(dac()[std::size_t(e * 3 + 2)], 40) << e;
  }
  load([](int i) { return uint8_t((i * 5) % 64); });
  EXPECT_EQ(refreshesDuring(invertThenFadeToBlack), 66);
  // Component 1 was loaded with 5, so its inverse, 58, must be there after one step, before the
  // fade has taken anything off.
  EXPECT_EQ(course(1)[1], 63 - 5) << "inverted first";
  for (uint8_t c : dac()) ASSERT_EQ(c, 0);
}

TEST_F(PaletteTest, BrightenCycleWrapsThroughSixBitsAndReturns) {
  load([](int i) { return uint8_t((i * 11) % 64); });
  Palette start = dac();
  fillDac(0);
  start.fill(0);
  EXPECT_EQ(refreshesDuring(brightenCycle), 32);
  // Each step adds 2, and here entry n holds n + 1 steps: 2 * 2 = 4 at index 1, 31 * 2 = 62 at
  // index 30, and 64 at index 31, of which the low six bits leave 0.
  std::vector<int> c = course(77);
  EXPECT_EQ(c[1], 4) << "after the second step";
  EXPECT_EQ(c[30], 62);
  EXPECT_EQ(c[31], 0) << "the 32nd step wraps to black";
  EXPECT_EQ(dac(), start);
}

TEST_F(PaletteTest, TitleFadesInOverSixtyFourStepsToItsPalette) {
  EXPECT_EQ(refreshesDuring(fadeInTitlePicture), 65);
  Palette title;
  // The picture data starts with its 768 palette bytes; the pixels follow from offset 768, in rows
  // of 171.
  std::copy(TitlePicture.begin(), TitlePicture.begin() + 768, title.begin());
  EXPECT_EQ(dac(), title);
  for (std::size_t step = 1; step < recorder.steps.size(); ++step) {
    // Each component shows its title value less s, held at 0. At step 1, s is 64, above any
    // six-bit value, so all is black; at step 64, s is 1, and the final DAC is the title palette
    // itself.
    int s = 65 - int(step);  // the first record is before the black fill, the second after it
    for (int i = 0; i < 768; ++i) ASSERT_EQ(recorder.steps[step][std::size_t(i)], std::max(title[std::size_t(i)] - s, 0)) << step;
  }
  // The picture sits at row 50, column 75.
  EXPECT_EQ(pc::vgaRead(16075 + 320 * 10 + 20), TitlePicture[768 + 171 * 10 + 20]);
  // 50 * 320 + 75 is 16075, so this is the pixel just left of the picture's first row, which must
  // stay black.
  EXPECT_EQ(pc::vgaRead(16074), 0);
}

}  // namespace

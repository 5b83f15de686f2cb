// The exact machine's blocking points: retrace polls, the capture rule, key waits, mode
// switches and the keyboard lock-out.
#include <gtest/gtest.h>

#include <map>

#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/pc.h"
#include "tests/support/test_machine.h"
#include "video/screen.h"

namespace {

using platform::kRefreshPeriod;

// The colour of the top-left pixel shown in each refresh.
class CornerRecorder : public platform::FrameListener {
 public:
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override {
    shown[refresh] = picture.pixels.empty() ? 0xDEAD : platform::toRgb(picture).pixels[0];
  }
  std::map<int64_t, uint32_t> shown;
};

class ExactMachineTest : public ::testing::Test {
 protected:
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  CornerRecorder corner;
  void SetUp() override { machine.addFrameListener(&corner); }
  void setEntry0(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t rgb[3] = {r, g, b};
    writeDac(0, rgb, 1);
  }
};

TEST_F(ExactMachineTest, RetraceWaitsReturnAtRefreshStartsOneFrameApart) {
  waitVerticalRetrace();
  platform::EmuTime first = machine.now();
  EXPECT_EQ(first % kRefreshPeriod, 0);
  waitVerticalRetrace();
  EXPECT_EQ(machine.now() - first, kRefreshPeriod);
  // Polling again sees the same retrace bit, so it spins until the retrace is over.
  EXPECT_EQ(pc::in8(0x3DA) & 0x08, 0);
  EXPECT_EQ(machine.now() - first, kRefreshPeriod + platform::kRetraceLength);
}

// What a loop draws after its retrace wait is what that refresh shows; a refresh in which
// nothing was captured shows the previous picture again.
TEST_F(ExactMachineTest, CaptureRule) {
  setMode13h();
  waitVerticalRetrace();
  int64_t k = machine.refresh();
  setEntry0(63, 0, 0);
  waitVerticalRetrace();  // captures red for refresh k
  setEntry0(0, 63, 0);
  machine.runFor(3 * kRefreshPeriod);  // green, shown in k+1 and the idle refreshes after it
  EXPECT_EQ(corner.shown[k], 0xFF0000u);
  EXPECT_EQ(corner.shown[k + 1], 0x00FF00u);
  EXPECT_EQ(corner.shown[k + 3], 0x00FF00u);
}

// A loop that erases, waits, then plots marks its frame complete: the plotted frame is shown.
TEST_F(ExactMachineTest, MarkedFrameIsCapturedInsteadOfTheErasedOne) {
  setMode13h();
  waitVerticalRetrace();
  std::vector<int64_t> refreshes;
  for (int frame = 0; frame < 3; ++frame) {
    setEntry0(0, 0, 0);  // erase
    waitVerticalRetrace();
    refreshes.push_back(machine.refresh());
    setEntry0(0, 0, 63);  // plot
    pc::markFrameComplete();
  }
  waitVerticalRetrace();
  for (int64_t r : refreshes) EXPECT_EQ(corner.shown[r], 0x0000FFu) << r;
}

TEST_F(ExactMachineTest, ModeSwitchWaitsForTheNextRefresh) {
  machine.runFor(kRefreshPeriod / 3);
  int64_t before = machine.refresh();
  setMode13h();
  EXPECT_EQ(machine.refresh(), before + 1);
  EXPECT_EQ(machine.now() % kRefreshPeriod, 0);
}

TEST(ExactMachineKeys, ScriptedKeysArriveHalfASecondIntoEachWait) {
  platform::MachineConfig config;
  config.keys = "ab";
  platform::Machine machine(config);
  platform::MachineScope scope(machine);
  EXPECT_EQ(pc::biosReadKey(), 'a');
  EXPECT_EQ(machine.now(), platform::kUnitsPerSecond / 2);
  machine.runFor(platform::kUnitsPerSecond);
  EXPECT_EQ(pc::biosReadKey(), 'b');
  EXPECT_EQ(machine.now(), 2 * platform::kUnitsPerSecond);
  EXPECT_THROW(pc::biosReadKey(), platform::KeysExhausted);
}

TEST(ExactMachineKeys, MaskedKeyboardLineDropsKeystrokes) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  pc::out8(0x21, 0x02);
  machine.typeKey('x');
  pc::out8(0x21, 0x00);
  machine.typeKey('y');
  EXPECT_EQ(pc::biosReadKey(), 'y') << "the key typed while masked is gone";
}

}  // namespace

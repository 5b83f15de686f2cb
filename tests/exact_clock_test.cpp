// The exact machine's clock: interrupts and refreshes on exact instants over long runs.
#include <gtest/gtest.h>

#include "platform/pc/pc.h"
#include "platform/pc/machine.h"

namespace {

// Programs the timer as a PC program would, runs an hour of machine time and compares both counts
// with the rates the hardware clocks give. The handler is a plain function without a context,
// hence the global count, which the test zeroes first.
int gInterrupts = 0;
void countingHandler() {
  ++gInterrupts;
  // End of interrupt: without it the controller holds back further timer interrupts.
  pc::out8(0x20, 0x20);
}

class RefreshCounter : public platform::FrameListener {
 public:
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t, const platform::VgaPicture&) override { ++ended; }
  int64_t ended = 0;
};

TEST(VirtualClock, InterruptsAndRefreshesAreExactOverAnHour) {
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  RefreshCounter refreshes;
  machine.addFrameListener(&refreshes);
  gInterrupts = 0;
  pc::setInterruptVector(8, &countingHandler);
  pc::out8(0x43, 0x36);
  // Low byte first, as mode byte 0x36 demands: 0x04A9 = 1193.
  pc::out8(0x40, 0xA9);
  pc::out8(0x40, 0x04);
  machine.runFor(3600 * platform::kUnitsPerSecond);
  // 3600 s × 1 193 182 / 1193 and 3600 s × 25 175 000 / (800 × 449).
  EXPECT_NEAR(gInterrupts, 3600.0 * 1193182.0 / 1193.0, 1.0);
  EXPECT_NEAR(double(machine.refresh()), 3600.0 * 25175000.0 / 359200.0, 1.0);
  EXPECT_EQ(refreshes.ended, machine.refresh());
}

}  // namespace

// The window's pacer, with the test as the sound device: how far the machine may run ahead of
// the host, the unpaced start, and keys and power-off reaching the machine at its waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/host/sound/audio_stream.h"
#include "platform/host/window/host_pacer.h"
#include "platform/pc/machine.h"

namespace {

constexpr platform::EmuTime kMs = platform::kUnitsPerSecond / 1000;
constexpr std::size_t kDeviceFrames = 480;  // 10 ms at 48 kHz

// A tenth of a second of the card's (silent) output, ready to be played.
void feed(platform::AudioStream& stream) {
  std::vector<float> frames(2 * 4800, 0.0f);
  stream.writeFrames(frames.data(), 4800, 48000.0);
}

void takeBuffer(platform::AudioStream& stream) {
  std::vector<float> out(2 * kDeviceFrames);
  stream.pull(out.data(), kDeviceFrames);
}

TEST(HostPacer, HoldsTheMachineWithinItsLeadOfWhatTheDeviceHasPlayed) {
  platform::Machine machine{{}};
  platform::AudioStream stream(48000);
  feed(stream);
  platform::HostPacer pacer(&stream, 20 * kMs);
  pacer.pace(machine, 20 * kMs, false);  // within the lead: at once
  std::atomic<bool> done{false};
  std::thread flow([&] {
    pacer.pace(machine, 35 * kMs, false);
    done = true;
  });
  takeBuffer(stream);  // the host reaches 10 ms: not yet far enough for 35
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());
  takeBuffer(stream);  // 20 ms: 35 is within the lead
  flow.join();
  EXPECT_TRUE(done.load());
  EXPECT_GE(pacer.sleeps(), 1u);
}

TEST(HostPacer, UnpacedUntilThePointExceptWhileWaitingForTheHostKeyboard) {
  platform::Machine machine{{}};
  platform::AudioStream stream(48000);
  platform::HostPacer pacer(&stream, 20 * kMs);
  pacer.runUnpaced();
  pacer.pace(machine, 60 * platform::kUnitsPerSecond, false);  // a minute ahead: not held
  std::atomic<bool> done{false};
  std::thread flow([&] {
    pacer.pace(machine, 40 * kMs, true);  // idle: paced from where the machine stands (0)
    done = true;
  });
  flow.join();  // on the monotonic clock: nothing is played while the fast-forward waits
  EXPECT_FALSE(pacer.paced());
  pacer.beginPacing();
  EXPECT_TRUE(pacer.paced());
}

// Paused, the machine's next step waits for the resumption; then the host's clock counts from
// there, so the paused time is not caught up at full speed.
TEST(HostPacer, PauseHoldsTheMachineAndTheClockResumesWhereItStood) {
  platform::Machine machine{{}};
  platform::HostPacer pacer(nullptr, 20 * kMs);  // the monotonic clock
  pacer.pace(machine, 0, false);
  pacer.togglePause();
  EXPECT_TRUE(pacer.paused());
  std::atomic<bool> done{false};
  std::thread flow([&] {
    pacer.pace(machine, 10 * kMs, false);  // within the lead, but paused
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load());
  // Taken before the resumption: the clock counts from it, however late the flow wakes.
  auto resumed = std::chrono::steady_clock::now();
  pacer.togglePause();
  flow.join();
  pacer.pace(machine, 60 * kMs, false);  // 40 ms past the lead: held that long after resuming
  EXPECT_GE(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(35));
}

TEST(HostPacer, KeysReachTheMachineAtItsNextStepAndPowerOffStopsItsWait) {
  platform::Machine machine{{}};
  platform::HostPacer pacer(nullptr, 20 * kMs);  // no sound device: the monotonic clock
  pacer.pressKey('k');
  pacer.pace(machine, 0, false);
  EXPECT_EQ(machine.waitKey(), 'k');
  std::atomic<bool> stopped{false};
  std::thread flow([&] {
    try {
      pacer.pace(machine, 3600 * platform::kUnitsPerSecond, false);  // an hour ahead
    } catch (const platform::PowerOff&) {
      stopped = true;
    }
  });
  pacer.powerOff();
  flow.join();
  EXPECT_TRUE(stopped.load());
}

}  // namespace

// The player driving the emulated card: note onsets at the interrupts the replay schedules,
// pitch and level of the result, click-free starts, and silence after stopReplay.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/sound_hardware.h"
#include "platform/host/sound/host_gain.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "runtime/memory.h"
#include "tests/support/mod_writer.h"
#include "tests/support/test_machine.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint16_t kPort = 0x240;
constexpr uint16_t kPeriodC2 = 428;  // frequency control 276: 8 320 bytes a second at 20 voices
constexpr int kSineBytes = 32;

class Capture : public platform::SoundSink {
 public:
  void writeFrames(const float* stereo, std::size_t frames, double rate) override {
    frameRate = rate;
    left.reserve(left.size() + frames);
    for (std::size_t i = 0; i < frames; ++i) {
      left.push_back(stereo[2 * i]);
      right.push_back(stereo[2 * i + 1]);
    }
  }
  // The first frame from `from` on whose level passes `threshold`, in seconds.
  double onset(std::size_t from, float threshold) const {
    for (std::size_t i = from; i < left.size(); ++i) {
      if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold) return double(i) / frameRate;
    }
    return -1;
  }
  double frameRate = 1;
  std::vector<float> left, right;
};

// One looping sample, a cosine (so that a hard start would jump straight to its crest); channel 0 plays C-2 on row 0, channel 1 on row 4 (speed 6: 24 ticks later).
testing_support::ModFile sineModule() {
  testing_support::ModFile mod;
  testing_support::ModSample& s = mod.samples[0];
  s.words = 1024;
  s.volume = 64;
  s.loopStart = 0;
  s.loopLength = 1024;
  for (int i = 0; i < 2 * s.words; ++i) {
    s.data.push_back(uint8_t(int8_t(std::lround(100 * std::cos(2 * kPi * i / kSineBytes)))));
  }
  mod.set(0, 0, 0, {1, kPeriodC2, 0, 0});
  mod.set(0, 4, 1, {1, kPeriodC2, 0, 0});
  return mod;
}

class CardWithPlayer : public ::testing::Test {
 protected:
  testing_support::ScratchDirectory dir;
  platform::Machine machine{{}};
  platform::MachineScope scope{machine};
  app::SoundHardware sound{machine, {true, kPort}, &capture};
  Capture capture;

  void SetUp() override {
    dir.write("SINE.MOD", sineModule().bytes());
    cardPort = kPort;
    startResidentMemory();
    startPlayer();
    ASSERT_TRUE(loadModule("SINE.MOD"));
    runFor(platform::kUnitsPerSecond / 10);  // before the replay: the line output is off
  }
  void TearDown() override {
    if (replayRunning()) stopReplay();
    freeModule();
  }
  // Runs the machine, and has the card render up to where it stands (an unpaced machine leaves
  // that to the card's own port accesses).
  void runFor(platform::EmuTime duration) {
    machine.runFor(duration);
    sound.card()->advanceTo(machine.now());
  }
  std::size_t framesNow() const { return capture.left.size(); }
};

TEST_F(CardWithPlayer, NotesSoundWhenTheReplayScheduledThemAndStopReplayLeavesSilence) {
  for (float s : capture.left) ASSERT_EQ(s, 0.0f);
  std::size_t start = framesNow();
  double t0 = double(start) / capture.frameRate;
  startReplay();
  runFor(platform::kUnitsPerSecond);
  const double interrupt = 1193.0 / 1193182.0;
  // Row 0 is the tick on the 21st interrupt; its voices start on the 5th interrupt after it.
  // Row 4 comes 24 ticks (480 interrupts) later; channel 1 is panned right (12).
  double first = capture.onset(start, 0.01) - t0;
  EXPECT_NEAR(first, 26 * interrupt, 0.0015);
  std::size_t secondFrom = start + std::size_t((first + 0.2) * capture.frameRate);
  double rightBefore = 0;
  for (std::size_t i = secondFrom; i < start + std::size_t(0.5 * capture.frameRate); ++i)
    rightBefore = std::max(rightBefore, double(std::fabs(capture.right[i])));
  std::size_t late = start + std::size_t(0.7 * capture.frameRate);
  double rightAfter = 0;
  for (std::size_t i = late; i < late + 2000; ++i) rightAfter = std::max(rightAfter, double(std::fabs(capture.right[i])));
  EXPECT_GT(rightAfter, 2.5 * rightBefore);

  // Pitch and level of channel 0 alone (left side, pan 4), from 50 ms to 450 ms.
  int crossings = 0;  // of the cosine, the same as of a sine
  double firstCross = 0, lastCross = 0, peak = 0;
  for (std::size_t i = start + std::size_t(0.05 * capture.frameRate); i < start + std::size_t(0.45 * capture.frameRate); ++i) {
    float a = capture.left[i - 1], b = capture.left[i];
    peak = std::max(peak, double(std::fabs(b)));
    if (a < 0 && b >= 0) {
      double t = double(i - 1) + a / (a - b);
      if (!crossings) firstCross = t;
      lastCross = t;
      ++crossings;
    }
  }
  double hz = (crossings - 1) * capture.frameRate / (lastCross - firstCross);
  EXPECT_NEAR(hz, 8320.0 / kSineBytes, 8320.0 / kSineBytes * 0.002);
  // Volume 64 at 4 channels is 0xDF80 (-12.2 dB); pan 4 puts 0.75 of it left, 0.28 right;
  // the host raises the card's output by kHostGain.
  double expectedPeak = 100.0 / 128.0 * 0.246 * (0.75 + 0.281 * 0.0) * platform::kHostGain;
  EXPECT_NEAR(peak / expectedPeak, 1.0, 0.03);

  std::size_t stopAt = framesNow();
  stopReplay();
  runFor(platform::kUnitsPerSecond / 2);
  // The line output fades within 4 ms; from then on nothing.
  for (std::size_t i = stopAt + std::size_t(0.005 * capture.frameRate); i < framesNow(); ++i) {
    ASSERT_EQ(capture.left[i], 0.0f);
    ASSERT_EQ(capture.right[i], 0.0f);
  }
  // Around the note start and the stop no step comes near the wave's crest (which a hard start
  // of the cosine or a hard stop would jump by): the voice ramps in from silence over 37 frames
  // of the card's logarithmic ramp and the line output fades out.
  auto maxStep = [&](std::size_t from, double seconds) {
    double m = 0;
    for (std::size_t i = from + 1; i < from + std::size_t(seconds * capture.frameRate); ++i)
      m = std::max(m, double(std::fabs(capture.left[i] - capture.left[i - 1])));
    return m;
  };
  EXPECT_LT(maxStep(start + std::size_t((first - 0.001) * capture.frameRate), 0.004), 0.25 * peak);
  EXPECT_LT(maxStep(stopAt, 0.006), 0.1 * peak);  // the wave moves 5 % of its crest a frame
}

}  // namespace

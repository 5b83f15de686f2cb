// The window's sound path without a device: the machine's side writes card frames, the test
// stands in for the audio callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/host/sound/audio_stream.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kOutRate = 48000;
constexpr double kCardRate = 30870.0;
constexpr std::size_t kPullFrames = 512;

// A 440 Hz sine at half scale, in card frames, continuing from `phase`.
std::vector<float> sine(std::size_t frames, double& phase) {
  std::vector<float> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[2 * i] = out[2 * i + 1] = float(0.5 * std::sin(phase));
    phase += 2 * kPi * 440.0 / kCardRate;
  }
  return out;
}

// Writes `frames` card frames of the sine, as the machine's thread does.
void write(platform::AudioStream& stream, std::size_t frames) {
  double phase = 0;
  std::vector<float> stereo = sine(frames, phase);
  stream.writeFrames(stereo.data(), frames, kCardRate);
}

std::vector<float> pull(platform::AudioStream& stream, std::size_t frames = kPullFrames) {
  std::vector<float> out(2 * frames, 1.0f);
  stream.pull(out.data(), frames);
  return out;
}

TEST(AudioStream, CardFramesComeOutAtTheDeviceRateWholeAndSmooth) {
  platform::AudioStream stream(kOutRate);
  double phase = 0;
  std::vector<float> heard;
  // A millisecond of card frames per timer interrupt, the device taking a buffer every 10.7 ms.
  for (int ms = 0; ms < 1000; ++ms) {
    std::vector<float> frames = sine(std::size_t(kCardRate / 1000), phase);
    stream.writeFrames(frames.data(), frames.size() / 2, kCardRate);
    if (ms >= 30 && ms % 11 == 0) {  // the pacer keeps the ring ahead of the device
      std::vector<float> out = pull(stream);
      heard.insert(heard.end(), out.begin(), out.end());
    }
  }
  platform::AudioStream::Stats s = stream.stats();
  EXPECT_EQ(s.droppedFrames, 0u);
  EXPECT_EQ(stream.framesPlayed(), heard.size() / 2);
  // Everything written is there to be taken, but for what the converter holds back at most:
  // about 48 000 frames for the second of card frames (the pacer's lead counts on that hold).
  double queued = s.fillSeconds * kOutRate + double(heard.size() / 2);
  double written = kOutRate * (30.0 * 1000 / kCardRate);
  EXPECT_LE(queued, written + 1);
  EXPECT_GE(queued, written - platform::AudioStream::kConverterHoldSeconds * kOutRate);
  // No jump bigger than the sine's steepest step at 48 kHz, once the converter has started.
  double maxStep = 0;
  for (std::size_t i = 2 * 200; i + 2 < heard.size(); i += 2) maxStep = std::max(maxStep, double(std::fabs(heard[i + 2] - heard[i])));
  EXPECT_LT(maxStep, 0.5 * 2 * kPi * 440.0 / kOutRate * 1.2);
}

TEST(AudioStream, AnEmptyRingPlaysSilenceAndCountsOnlyOnceItHasHeldFrames) {
  platform::AudioStream stream(kOutRate);
  for (float v : pull(stream)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(stream.stats().underruns, 0u) << "nothing to play yet is not an underrun";
  EXPECT_EQ(stream.framesPlayed(), 0u) << "silence is not on the clock";
  write(stream, 2000);
  for (int i = 0; i < 8; ++i) pull(stream);  // 4096 frames for about 3100
  EXPECT_GE(stream.stats().underruns, 1u);
}

TEST(AudioStream, FadeOutReachesSilenceWithinFiveMilliseconds) {
  platform::AudioStream stream(kOutRate);
  write(stream, 30870);
  pull(stream);
  stream.beginFadeOut();
  std::vector<float> out = pull(stream);
  EXPECT_TRUE(stream.fadedOut());
  for (std::size_t i = 2 * 241; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_EQ(stream.stats().underruns, 0u);
}

TEST(AudioStream, AWaitForTheDeviceEndsWhenItTakesFramesOrIsWoken) {
  platform::AudioStream stream(kOutRate);
  write(stream, 1000);
  std::thread device([&] { pull(stream); });
  stream.waitForDevice(0, 10000);
  device.join();
  EXPECT_EQ(stream.framesPlayed(), kPullFrames);
  std::atomic<bool> returned{false};
  std::thread waker([&] {
    while (!returned.load()) {
      stream.wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  stream.waitForDevice(stream.framesPlayed(), 10000);  // returns once woken, long before 10 s
  returned = true;
  waker.join();
}

// A pause holds the stream: it fades out over a few milliseconds, then takes nothing from the
// ring, and let go it fades in again from the very frame where it stopped, without a gap.
TEST(AudioStream, AHoldTakesNothingAndGoesOnWhereItStopped) {
  platform::AudioStream plain(kOutRate), held(kOutRate);
  write(plain, 30870);
  write(held, 30870);
  pull(plain, 4800);
  pull(held, 4800);
  held.hold(true);
  std::vector<float> fading = pull(held, 4800);
  uint64_t taken = held.framesPlayed();
  EXPECT_LE(taken - 4800, std::size_t(0.005 * kOutRate) + 1);  // the fade's frames only
  for (int i = 0; i < 10; ++i) {
    std::vector<float> quiet = pull(held);
    for (float x : quiet) ASSERT_EQ(x, 0.0f);
  }
  EXPECT_EQ(held.framesPlayed(), taken);
  held.hold(false);
  std::vector<float> back = pull(held, 2400);
  // The frames after the fade-in are those a stream that never paused plays after the same
  // frames taken.
  pull(plain, std::size_t(taken - 4800));
  std::vector<float> expected = pull(plain, 2400);
  const std::size_t fade = 2 * std::size_t(0.005 * kOutRate + 1);
  for (std::size_t i = 0; i < fade; ++i) ASSERT_LE(std::fabs(back[i]), std::fabs(expected[i]) + 1e-6f) << i;
  for (std::size_t i = fade; i < back.size(); ++i) ASSERT_EQ(back[i], expected[i]) << i;
}

// A new run's sound: what the ring holds of the run before fades out and goes; the new run's
// frames follow at once; the gain of the device scales what it plays, and only that.
TEST(AudioStream, ARestartDropsTheRunBeforeAndTheGainOnlyScales) {
  platform::AudioStream stream(kOutRate), reference(kOutRate);
  write(stream, 30870);
  pull(stream, 480);
  stream.restart();
  write(stream, 3087);
  write(reference, 3087);
  std::vector<float> end = pull(stream, 240);  // the rest of the old run, fading out
  EXPECT_LT(std::fabs(end[2 * 239]), 0.05f);
  stream.setGain(0.5f);
  reference.setGain(1.0f);
  std::vector<float> got = pull(stream, 1200), want = pull(reference, 1200);
  // Past the gain's few milliseconds of glide: half of what the new run alone plays.
  for (std::size_t i = 2 * 480; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], 0.5f * want[i]) << i;
}

}  // namespace

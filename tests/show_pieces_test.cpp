// The pieces around the whole show: where a start point is reached, the mix of refreshes, the
// sound gate of the fast-forward, the recorder's scaler, and the window's pacer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "platform/host/picture/ffmpeg_pipe.h"
#include "app/launcher.h"
#include "platform/pc/pc.h"
#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/picture_geometry.h"
#include "platform/host/sound/audio_stream.h"
#include "platform/host/window/host_pacer.h"
#include "platform/host/sound/sound_gate.h"
#include "app/recorder.h"
#include "platform/host/picture/sharp_scaler.h"
#include "platform/host/picture/yuv_frame.h"
#include "test_machine.h"

namespace {

using platform::RgbFrame;

// A start point is tested against the text of trace events. A scene point answers to one scene's
// begin event alone, so "pictures" is reached by the first picture scene and not by the second.
TEST(StartPoint, ScenesBeginAndCuesReach) {
  struct Case {
    const char* name;
    const char* event;
    bool reached;
  };
  const Case cases[] = {
      {"morph", "scene runMorphScene begin", true},
      {"pictures", "scene runFirstPictureScene begin", true},
      {"pictures", "scene runSecondPictureScene begin", false},
      {"sinedots", "scene runSineDotScene begin", true},
      {"cubes", "scene runVectorObjectScene begin", true},
      {"discs", "scene runDiscScene begin", true},
      {"tunnel", "scene runTunnelScene begin", true},
      {"tunnel", "scene runTunnelScene end", false},
      {"tunnel", "scene runDiscScene begin", false},
  };
  for (const Case& c : cases) {
    auto point = platform::startAtScene(c.name);
    ASSERT_TRUE(point) << c.name;
    EXPECT_EQ(point->reachedBy(c.event), c.reached) << c.name << " / " << c.event;
  }
  EXPECT_FALSE(platform::startAtScene("title"));
  // Only the short names are accepted, not the name of the operation behind them.
  EXPECT_FALSE(platform::startAtScene("runTunnelScene"));

  auto cue = platform::startAtCue(14);
  ASSERT_TRUE(cue);
  EXPECT_FALSE(cue->reachedBy("cue 13"));
  EXPECT_TRUE(cue->reachedBy("cue 14"));
  EXPECT_TRUE(cue->reachedBy("cue 20")) << "a cue beyond the point has passed it";
  EXPECT_FALSE(cue->reachedBy("scene runSineDotScene begin"));
  // Cues run from 1 to 255, so the values just outside are refused when the point is made and not
  // left to wait for a cue that cannot come.
  EXPECT_FALSE(platform::startAtCue(0));
  EXPECT_FALSE(platform::startAtCue(256));
}

// Makes a picture of one colour; pixels are 0x00RRGGBB, row after row.
RgbFrame solid(int w, int h, uint32_t rgb) { return RgbFrame{w, h, std::vector<uint32_t>(std::size_t(w) * h, rgb)}; }

TEST(PictureMix, WeightedAverageRoundedPerChannel) {
  platform::PictureMix mix;
  RgbFrame out;
  // The second argument is the weight of the picture in the mix. take writes the average and
  // empties the mix, so the blocks below can go on with the same object.
  mix.add(solid(2, 1, 0x00FF0010), 3);
  mix.add(solid(2, 1, 0x00000020), 1);
  mix.take(out);
  // red (255*3+0)/4 = 191.25, green 0, blue (16*3+32)/4 = 20
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x00BF0014));
  EXPECT_TRUE(mix.empty());

  // The mean of 1 and 2 is 1.5 and has to come out as 2.
  mix.add(solid(2, 1, 0x00000001), 1);
  mix.add(solid(2, 1, 0x00000002), 1);
  mix.take(out);
  EXPECT_EQ(out.pixels[0], 0x00000002u) << "halves round up";

  // Three different pictures, and two of which one comes back: the plain average.
  for (auto pictures : {std::vector<uint32_t>{0x10, 0x20, 0x30}, std::vector<uint32_t>{0x10, 0x40, 0x10}}) {
    for (uint32_t p : pictures) mix.add(solid(2, 1, p), 1);
    mix.take(out);
    EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x20)) << std::hex << pictures[1];
  }

  // One picture many times is that picture; a picture of another size starts the mix again.
  for (int i = 0; i < 5; ++i) mix.add(solid(2, 1, 0x00123456), 1);
  mix.take(out);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(2, 0x00123456));
  mix.add(solid(2, 1, 0x00FFFFFF), 1);
  // The change of size drops the white picture already added. Had it counted, the result could not
  // be all black.
  mix.add(solid(4, 1, 0x00000000), 1);
  mix.take(out);
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>(4, 0));
}

TEST(PictureMix, BlendingOnlyOnDisplaysAwayFrom70Hz) {
  EXPECT_TRUE(platform::displayNeedsBlending(60));
  EXPECT_TRUE(platform::displayNeedsBlending(75));
  EXPECT_TRUE(platform::displayNeedsBlending(144));
  EXPECT_FALSE(platform::displayNeedsBlending(70));
  // A display 1 Hz off still counts as 70 Hz, one 5 Hz off does not.
  EXPECT_FALSE(platform::displayNeedsBlending(71));
}

using testing_support::FrameCollector;

TEST(SoundGate, DropsWhileClosedAndFadesInWhenOpened) {
  FrameCollector out;
  bool open = false;
  // The gate asks the function whether it is open, and that reads the variable by reference, so
  // setting open to true later is enough.
  platform::SoundGate gate(out, [&] { return open; });
  constexpr double kRate = 1000.0;  // 5 frames of fade
  // Ten frames of two interleaved samples, all at full level, so what comes out is the gate's gain
  // itself.
  std::vector<float> ones(2 * 10, 1.0f);
  gate.writeFrames(ones.data(), 10, kRate);
  // While closed the gate holds back the progress report too, not just the sound: the collector
  // still shows -1.
  gate.renderedUpTo(123);
  EXPECT_TRUE(out.samples.empty());
  EXPECT_EQ(out.rendered, -1);

  open = true;
  // The fade is split over two writes on purpose. Three frames take it through 0, 0.2 and 0.4, and
  // the next write must go on at 0.6 rather than begin again. In all 13 frames arrive, 26 samples.
  gate.writeFrames(ones.data(), 3, kRate);
  gate.writeFrames(ones.data(), 10, kRate);
  gate.renderedUpTo(456);
  ASSERT_EQ(out.samples.size(), 26u);
  const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_FLOAT_EQ(out.samples[2 * i], expected[i]) << i;
    EXPECT_FLOAT_EQ(out.samples[2 * i + 1], expected[i]) << i;
  }
  EXPECT_FLOAT_EQ(out.samples.back(), 1.0f);
  EXPECT_EQ(out.rendered, 456);
}

TEST(SharpScaler, AgreesWithTheScreenshotScalingForEveryModeAndSize) {
  // The recording's size, a window of three times 320 x 240, and an odd size off any factor;
  // into rows longer than the picture (a window's surface), whose ends stay as they were.
  constexpr uint32_t kUntouched = 0xA5A5A5A5;
  constexpr int kPadding = 7;
  // The fixed seed gives the same pictures in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto [w, h] : {std::pair{320, 200}, {320, 400}, {720, 400}}) {
    RgbFrame picture{w, h, std::vector<uint32_t>(std::size_t(w) * h)};
    for (uint32_t& p : picture.pixels) p = random() & 0xFFFFFF;
    for (auto [outW, outH] : {std::pair{platform::kRecordWidth, platform::kRecordHeight}, {960, 720}, {1001, 751}}) {
      platform::SharpScaler scaler(outW, outH);
      // The pitch counts pixels, not bytes: each row is the picture's width and seven more.
      std::size_t pitch = std::size_t(outW + kPadding);
      std::vector<uint32_t> fast(pitch * std::size_t(outH), kUntouched);
      ASSERT_TRUE(scaler.scaleInto(picture, fast.data(), pitch));
      // The slower exact scaler is the reference. The fast one may differ from it by at most 2 of
      // 255 in a colour channel.
      RgbFrame exact = platform::scaleSharp(picture, outW, outH);
      int worst = 0;
      bool paddingKept = true;
      for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
          uint32_t a = fast[std::size_t(y) * pitch + std::size_t(x)], b = exact.pixels[std::size_t(y) * std::size_t(outW) + std::size_t(x)];
          // Steps through blue, green and red at bits 0, 8 and 16 and keeps the largest difference
          // of the whole picture.
          for (int shift = 0; shift <= 16; shift += 8) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
          if (a >> 24) worst = 255;  // the unused byte stays zero
        }
        for (int x = outW; x < int(pitch); ++x) paddingKept = paddingKept && fast[std::size_t(y) * pitch + std::size_t(x)] == kUntouched;
      }
      EXPECT_LE(worst, 2) << w << "x" << h << " to " << outW << "x" << outH;
      EXPECT_TRUE(paddingKept) << w << "x" << h << " to " << outW << "x" << outH;
    }
  }
  platform::SharpScaler scaler(960, 720);
  std::vector<uint32_t> out;
  // This call sizes the buffer itself: from an empty picture and an empty vector it must still
  // produce all 960 x 720 pixels.
  scaler.scale(RgbFrame{}, out);
  EXPECT_EQ(out, std::vector<uint32_t>(960 * 720, 0)) << "nothing to show yet: black";
}

TEST(Recording, FramesInStudioRangeBt709WithChromaOfEachBlock) {
  struct Case {
    uint32_t rgb;
    // Luma runs from 16 to 235, and chroma is centred on 128. Pure red carries a weight of 0.2126
    // in BT.709, so its luma is 16 + 219 * 0.2126 = 62.6, rounded to 63.
    uint8_t y, cb, cr;
  } cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118}, {0x808080, 126, 128, 128},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    platform::rgbToYuv420(std::vector<uint32_t>(4, c.rgb), 2, 2, out);
    // A 2x2 picture is four luma bytes, then one Cb and one Cr for the whole block. The check
    // below takes the first and last luma, then both chroma bytes.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ((std::vector<int>{out[0], out[3], out[4], out[5]}), (std::vector<int>{c.y, c.y, c.cb, c.cr})) << std::hex << c.rgb;
  }
  // Chroma is the mean of its 2x2 block: half red, half blue.
  std::vector<uint8_t> out;
  platform::rgbToYuv420({0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}, 2, 2, out);
  // Red has Cb 102 and blue 240, whose mean is 171; for Cr, 240 and 118 give 179.
  EXPECT_EQ(out[4], (102 + 240 + 1) / 2);
  EXPECT_EQ(out[5], (240 + 118) / 2);
}

TEST(Recording, ContainerFromTheExtension) {
  EXPECT_EQ(platform::recordingContainer("show.mkv"), "mkv");
  // Letter case does not matter, and the dot in the folder's name must not be taken for the
  // extension's.
  EXPECT_EQ(platform::recordingContainer("a.b/Show.MP4"), "mp4");
  EXPECT_EQ(platform::recordingContainer("show.webm"), "webm");
  EXPECT_EQ(platform::recordingContainer("show.avi"), "");
  EXPECT_EQ(platform::recordingContainer("show"), "");
}

// Frames handed to the writer thread reach ffmpeg whole and in order, while the caller goes on
// with buffers it gets back; an ffmpeg that stops reading shows as failure, not as a hang.
TEST(Recording, SentFramesReachFfmpegWholeAndInOrder) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg (bash tools/setup.sh)";
  testing_support::ScratchDirectory dir;
  constexpr int kFrames = 40;
  // In yuv420p a frame has one luma byte for each pixel and half as many chroma bytes: 3072 + 1536
  // = 4608.
  constexpr std::size_t kFrameBytes = 64 * 48 * 3 / 2;
  platform::FfmpegPipe pipe;
  ASSERT_TRUE(pipe.start({"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "64x48",
                          "-i", "pipe:3", "-f", "rawvideo", "copy.yuv"},
                         {4}));
  std::vector<uint8_t> sent, frame;
  for (int f = 0; f < kFrames; ++f) {
    // send takes the buffer and gives another back in its place, so its size and contents have to
    // be set anew for each frame.
    frame.resize(kFrameBytes);
    // Each frame is the one before shifted by 7, modulo 256. No two of the 40 are alike, so a
    // lost, repeated or swapped frame changes the result.
    for (std::size_t i = 0; i < kFrameBytes; ++i) frame[i] = uint8_t(f * 7 + i);
    // Copied before the send, because afterwards frame no longer holds these bytes.
    sent.insert(sent.end(), frame.begin(), frame.end());
    ASSERT_TRUE(pipe.send(0, frame)) << f;
  }
  // The copy can be read only after this: finish ends the input and reports whether ffmpeg
  // succeeded, so the file is complete.
  ASSERT_TRUE(pipe.finish());
  std::ifstream copy("copy.yuv", std::ios::binary);
  std::vector<uint8_t> received((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";

  platform::FfmpegPipe refusing;  // an unknown option: ffmpeg ends before reading anything
  ASSERT_TRUE(refusing.start({"-loglevel", "quiet", "-no-such-option"}, {4}));
  bool refused = false;
  // Failure need not show on the first send, as frames may still be queued when ffmpeg ends. The
  // loop therefore offers up to 200 frames of 1 MiB and stops at the first refusal; the bound
  // keeps it from running on for ever.
  for (int f = 0; f < 200 && !refused; ++f) {
    frame.assign(1 << 20, 0);
    refused = !refusing.send(0, frame);
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(refusing.finish());
}

// Builds an argv with the program's name first and passes the reason for a refusal back through
// error.
std::optional<platform::LaunchOptions> parse(const std::vector<const char*>& args, std::string& error) {
  std::vector<char*> argv = {const_cast<char*>("tidepool")};
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  return platform::parseOptions(int(argv.size()), argv.data(), error);
}

TEST(ShowOptions, StartPointsRecordingAndBlending) {
  struct Case {
    std::vector<const char*> args;
    // An empty string differs from nullptr: --from-cue does give a start point, but one that names
    // a cue and no scene. With --scene it is the other way round, and cue stays 0.
    const char* sceneOperation;  // nullptr: no start point
    int cue;
    // Recording turns headless on by itself, as the --record cases expect without the option being
    // given.
    bool headless;
    const char* record;
    int fps;
    bool blend;
  } cases[] = {
      {{}, nullptr, 0, false, "", 0, true},
      {{"--scene", "cubes"}, "runVectorObjectScene", 0, false, "", 0, true},
      {{"--from-cue", "14", "--no-blend"}, "", 14, false, "", 0, false},
      {{"--record", "show.webm"}, nullptr, 0, true, "show.webm", 0, true},
      {{"--record", "show.mp4", "--record-fps", "60"}, nullptr, 0, true, "show.mp4", 60, true},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, error);
    std::string name = c.args.empty() ? "(none)" : c.args[0];
    ASSERT_TRUE(o) << name << ": " << error;
    EXPECT_EQ(o->startPoint.has_value(), c.sceneOperation != nullptr) << name;
    if (o->startPoint) {
      EXPECT_EQ(o->startPoint->sceneOperation, c.sceneOperation) << name;
      EXPECT_EQ(o->startPoint->cue, c.cue) << name;
    }
    EXPECT_EQ(o->headless, c.headless) << name;
    EXPECT_EQ(o->recordPath, c.record) << name;
    EXPECT_EQ(o->recordFps, c.fps) << name;
    EXPECT_EQ(o->blend, c.blend) << name;
  }
  // Besides bad values, these are combinations that do not go together: a start point with a
  // headless run or with a recording, and a frame rate without a recording. Each must also give a
  // reason in error.
  const std::vector<std::vector<const char*>> refused = {
      {"--scene", "title"},        {"--from-cue", "0"},
      {"--scene", "tunnel", "--headless"}, {"--record", "show.mkv", "--scene", "discs"},
      {"--record", "show.avi"},    {"--record-fps", "30"},
  };
  for (const auto& args : refused) {
    std::string error;
    EXPECT_FALSE(parse(args, error)) << args[0] << " " << args[1];
    EXPECT_FALSE(error.empty()) << args[0] << " " << args[1];
  }
}

// ---- the window's pacer, with the test as the sound device

constexpr platform::EmuTime kMs = platform::kUnitsPerSecond / 1000;
constexpr std::size_t kDeviceFrames = 480;  // 10 ms at 48 kHz

// Plays the part of the sound device's callback: each call takes 10 ms from the stream, which
// moves the host's clock on by that much, and throws the sound away.
void takeBuffer(platform::AudioStream& stream) {
  std::vector<float> out(2 * kDeviceFrames);
  stream.pull(out.data(), kDeviceFrames);
}

TEST(HostPacer, HoldsTheMachineWithinItsLeadOfWhatTheDeviceHasTaken) {
  platform::Machine machine{{}};
  platform::AudioStream stream(48000);
  platform::HostPacer pacer(&stream, 20 * kMs);
  pacer.pace(machine, 20 * kMs, false);  // within the lead: at once
  std::atomic<bool> done{false};
  // pace blocks its caller, so it runs on a second thread while this one moves the device. done is
  // atomic because both threads use it.
  std::thread flow([&] {
    pacer.pace(machine, 35 * kMs, false);
    done = true;
  });
  takeBuffer(stream);  // the host reaches 10 ms: not yet far enough for 35
  // The host stands at 10 ms, so with a lead of 20 the machine may go to 30, short of 35. The
  // sleep gives the other thread time to pass wrongly; if it has not even started, done is false
  // as well, so a slow system cannot fail the check.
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
  // No buffer has been taken yet, so a paced call would block the test here.
  pacer.pace(machine, 60 * platform::kUnitsPerSecond, false);  // a minute ahead: not held
  std::atomic<bool> done{false};
  std::thread flow([&] {
    // Waiting for a key holds the machine even in the unpaced stretch: to reach 40 ms with a lead
    // of 20, the host must have played 20 ms, which is the two buffers checked below.
    pacer.pace(machine, 40 * kMs, true);  // idle: counted from where the machine stands (0)
    done = true;
  });
  while (!done.load()) takeBuffer(stream);
  flow.join();
  EXPECT_GE(stream.framesTaken(), 2 * kDeviceFrames);
  EXPECT_FALSE(pacer.paced());
  pacer.beginPacing();
  EXPECT_TRUE(pacer.paced());
}

TEST(HostPacer, KeysReachTheMachineAtItsNextStepAndPowerOffStopsItsWait) {
  platform::Machine machine{{}};
  platform::HostPacer pacer(nullptr, 20 * kMs);  // no sound device: the monotonic clock
  pacer.pressKey('k');
  // The key waits in the pacer until the machine's next step, which is this call; at time 0 it
  // returns without a wait.
  pacer.pace(machine, 0, false);
  EXPECT_EQ(machine.waitKey(), 'k');
  std::atomic<bool> stopped{false};
  std::thread flow([&] {
    // PowerOff is thrown on the thread that waits and must be caught there, since an exception
    // that leaves a std::thread ends the whole program.
    try {
      pacer.pace(machine, 3600 * platform::kUnitsPerSecond, false);  // an hour ahead
    } catch (const platform::PowerOff&) {
      stopped = true;
    }
  });
  // May come before the other thread has begun its wait or during it. In both cases the wait must
  // end, or the join below would last an hour.
  pacer.powerOff();
  flow.join();
  EXPECT_TRUE(stopped.load());
}

}  // namespace

// The recording's pieces: frames in BT.709 4:2:0, the container from the file name, and the
// pipe that takes the frames to ffmpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "app/launcher.h"
#include "app/recorder.h"
#include "platform/host/picture/ffmpeg_pipe.h"
#include "platform/host/picture/yuv_frame.h"
#include "platform/pc/pc.h"
#include "tests/support/scripted_cues.h"
#include "tests/support/test_machine.h"
#include "tests/support/tool_run.h"
#include "tests/support/yuv_reference.h"
#include "video/screen.h"

namespace {

TEST(Recording, FramesInStudioRangeBt709WithChromaOfEachBlock) {
  struct Case {
    uint32_t rgb;
    uint8_t y, cb, cr;
  } cases[] = {
      {0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
      {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118}, {0x808080, 126, 128, 128},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    platform::rgbToYuv420(std::vector<uint32_t>(4, c.rgb), 2, 2, out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ((std::vector<int>{out[0], out[3], out[4], out[5]}), (std::vector<int>{c.y, c.y, c.cb, c.cr})) << std::hex << c.rgb;
  }
  // Chroma is the mean of its 2x2 block: half red, half blue.
  std::vector<uint8_t> out;
  platform::rgbToYuv420({0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF}, 2, 2, out);
  EXPECT_EQ(out[4], (102 + 240 + 1) / 2);
  EXPECT_EQ(out[5], (240 + 118) / 2);
}

// Random pixels, a third of them at the extremes of every channel, in a whole recorded frame and
// in a small one whose odd number of blocks takes the vector loops through their tails: each
// sample within one level of the formula.
TEST(Recording, FramesMatchTheFormulaWithinOneLevel) {
  std::mt19937 random(7);
  struct Size {
    int w, h;
  } sizes[] = {{app::kRecordWidth, app::kRecordHeight}, {38, 6}};
  for (const Size& size : sizes) {
    std::vector<uint32_t> rgb(std::size_t(size.w) * std::size_t(size.h));
    for (uint32_t& p : rgb) {
      uint32_t extremes = (random() & 0x010101) * 0xFF;
      p = random() % 3 == 0 ? extremes : random() & 0xFFFFFF;
    }
    std::vector<uint8_t> converted, exact;
    platform::rgbToYuv420(rgb, size.w, size.h, converted);
    testing_support::formulaYuv420(rgb, size.w, size.h, exact);
    ASSERT_EQ(converted.size(), exact.size());
    int worst = 0;
    for (std::size_t i = 0; i < exact.size(); ++i) worst = std::max(worst, std::abs(int(converted[i]) - int(exact[i])));
    EXPECT_LE(worst, 1) << size.w << "x" << size.h;
  }
}

TEST(Recording, ContainerFromTheExtension) {
  EXPECT_EQ(app::recordingContainer("show.mkv"), "mkv");
  EXPECT_EQ(app::recordingContainer("a.b/Show.MP4"), "mp4");
  EXPECT_EQ(app::recordingContainer("show.webm"), "webm");
  EXPECT_EQ(app::recordingContainer("show.avi"), "");
  EXPECT_EQ(app::recordingContainer("show"), "");
}

// Frames handed to the writer thread reach ffmpeg whole and in order, while the caller goes on
// with buffers it gets back; an ffmpeg that stops reading shows as failure, not as a hang.
TEST(Recording, SentFramesReachFfmpegWholeAndInOrder) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg (bash tools/setup.sh)";
  testing_support::ScratchDirectory dir;
  constexpr int kFrames = 40;
  constexpr std::size_t kFrameBytes = 64 * 48 * 3 / 2;
  platform::FfmpegPipe pipe;
  ASSERT_TRUE(pipe.start({"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "64x48",
                          "-i", "pipe:3", "-f", "rawvideo", "copy.yuv"},
                         {4}));
  std::vector<uint8_t> sent, frame;
  for (int f = 0; f < kFrames; ++f) {
    frame.resize(kFrameBytes);
    for (std::size_t i = 0; i < kFrameBytes; ++i) frame[i] = uint8_t(f * 7 + i);
    sent.insert(sent.end(), frame.begin(), frame.end());
    ASSERT_TRUE(pipe.send(0, frame)) << f;
  }
  ASSERT_TRUE(pipe.finish());
  std::ifstream copy("copy.yuv", std::ios::binary);
  std::vector<uint8_t> received((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";

  platform::FfmpegPipe refusing;  // an unknown option: ffmpeg ends before reading anything
  ASSERT_TRUE(refusing.start({"-loglevel", "quiet", "-no-such-option"}, {4}));
  bool refused = false;
  for (int f = 0; f < 200 && !refused; ++f) {
    frame.assign(1 << 20, 0);
    refused = !refusing.send(0, frame);
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(refusing.finish());
}

// A stretch of the show from a scene: its seconds of pictures at the native rate, and its
// sound as long, cut from where the scene begins.
TEST(Recording, AStretchFromASceneHoldsItsSecondsOfPicturesAndSound) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg";
  testing_support::ScratchDirectory dir;
  testing_support::ToolRun run =
      testing_support::runTool("tidepool", "--keys 2 --record stretch.mkv --scene sinedots --seconds 1 --wav stretch.wav");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("recorded stretch.mkv: 1.0 s of show, 71 frames"), std::string::npos) << run.err;
  std::string probe =
      "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 stretch.mkv"
      " > frames.txt && ffprobe -v error -show_entries format=duration -of csv=p=0 stretch.wav > seconds.txt";
  ASSERT_EQ(std::system(probe.c_str()), 0);
  int frames = 0;
  double seconds = 0;
  std::ifstream("frames.txt") >> frames;
  std::ifstream("seconds.txt") >> seconds;
  EXPECT_EQ(frames, 71);  // every refresh that begins in the second, at 70.086 a second
  EXPECT_NEAR(seconds, 1.0, 0.001);
}

// The cue that starts the stretch comes in a key wait of half a second, over a white picture
// drawn before it: the recording, which renders no picture before its stretch, begins with that
// one, taken in the stretch's first refresh.
void cueInAKeyWait() {
  pc::biosSetVideoMode(0x13);
  testing_support::ScriptedCueSource cues({{0.25, 1}});
  pc::vgaFill(0, 0x0F, kScreenBytes);  // white in the default palette
  waitVerticalRetrace();
  pc::biosReadKey();
  pc::vgaFill(0, 0x00, kScreenBytes);
  for (int r = 0; r < 70; ++r) waitVerticalRetrace();
  pc::dosExit(0);
}

TEST(Recording, AStretchBegunInAWaitStartsWithThePictureDrawnBeforeIt) {
  if (!platform::ffmpegAvailable()) GTEST_SKIP() << "no ffmpeg";
  testing_support::ScratchDirectory dir;
  const char* args[] = {"tidepool", "--keys", "x", "--record", "held.mkv", "--from-cue", "1", "--seconds", "1"};
  std::string error;
  auto options = app::parseOptions(int(std::size(args)), const_cast<char**>(args), error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(app::runRecording(*options, &cueInAKeyWait), 0);
  ASSERT_EQ(std::system("ffmpeg -v error -i held.mkv -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt gray first.raw"), 0);
  std::ifstream in("first.raw", std::ios::binary);
  const int level = in.get();
  EXPECT_GT(level, 200) << "the first frame is not the white picture";
}

// A file name that begins with a dash is a file name once it follows --record.
TEST(Recording, NamesThatLookLikeOptionsAreFileNames) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg";
  testing_support::ScratchDirectory dir;
  testing_support::ToolRun run = testing_support::runTool("tidepool", "--keys 2 --record -y.webm --from-cue 1 --seconds 1");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(std::system("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 ./-y.webm > streams.txt"), 0);
  std::ifstream in("streams.txt");
  std::string streams((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(streams, "video\naudio\n");
}

}  // namespace

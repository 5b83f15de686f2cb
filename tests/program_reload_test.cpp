// Running the program twice in one process (as a recording does: it measures the show first)
// sounds and looks the same both times: each run starts from the data a fresh load gives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/sound_hardware.h"
#include "platform/host/picture/rgb_frame.h"
#include "platform/pc/gf1/sound_sink.h"
#include "shell/entry.h"
#include "tests/support/test_machine.h"

namespace {

constexpr int64_t kStopAtRefresh = 1400;  // 20 s: title, the cloud's zoom and the first morph

// Every byte given, hashed in order.
struct Fnv {
  uint64_t value = testing_support::kFnvStart;
  void add(const void* bytes, std::size_t n) { value = testing_support::fnv(value, bytes, n); }
};

class SoundHash : public platform::SoundSink {
 public:
  void writeFrames(const float* stereo, std::size_t frames, double) override { hash.add(stereo, frames * 2 * sizeof(float)); }
  Fnv hash;
};

class PictureHashUntil : public platform::FrameListener {
 public:
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override {
    platform::RgbFrame rgb = platform::toRgb(picture);
    hash.add(rgb.pixels.data(), rgb.pixels.size() * sizeof(uint32_t));
    if (refresh >= kStopAtRefresh) throw platform::PowerOff{};
  }
  Fnv hash;
};

std::pair<uint64_t, uint64_t> runOnce() {
  platform::MachineConfig config;
  config.keys = "2";
  platform::Machine machine(config);
  SoundHash sound;
  app::SoundHardware card(machine, app::CardOptions{}, &sound);
  PictureHashUntil pictures;
  machine.addFrameListener(&pictures);
  platform::MachineScope scope(machine);
  EXPECT_THROW(startProgram(), platform::PowerOff);
  return {pictures.hash.value, sound.hash.value};
}

TEST(ProgramReload, ASecondRunInTheSameProcessIsTheSame) {
  testing_support::ScratchDirectory dir;
  for (const char* name : {"TIDEPOOL.MOD", "OBJECTS.DAT"}) {
    std::filesystem::copy_file(std::filesystem::path(TIDEPOOL_BUILD_DIR) / name, dir.path() / name);
  }
  auto first = runOnce();
  auto second = runOnce();
  EXPECT_EQ(first.first, second.first) << "pictures";
  EXPECT_EQ(first.second, second.second) << "sound";
}

}  // namespace

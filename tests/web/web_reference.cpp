// web_reference KEYS [REFRESH OUT.rgba]: the show on the exact machine with the scripted keys,
// as the page runs it, and the card's output as the page's tidepool.soundFrames() counts and
// hashes it:
//   exit 0 frames 12345678 hash 0123456789abcdef
// With REFRESH, also the picture of that refresh as the window's Ctrl+F5 saves it (4:3, sharp)
// into OUT.rgba, raw RGBA, its size on a second line: "shot 1600 1200".
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "app/run.h"
#include "platform/host/picture/picture_geometry.h"
#include "platform/host/web/web_pictures.h"
#include "platform/host/web/web_sound.h"
#include "platform/pc/machine.h"
#include "shell/entry.h"

namespace {

class ShotOfRefresh : public platform::FrameListener {
 public:
  explicit ShotOfRefresh(int64_t refresh) : refresh_(refresh) {}
  void onRefreshEnd(int64_t refresh, const platform::VgaPicture& picture) override {
    if (refresh != refresh_) return;
    platform::RgbFrame rgb = platform::toRgb(picture);
    platform::Rect size = platform::screenshotSize(rgb.width, rgb.height);
    platform::toRgba(platform::scaleSharp(rgb, size.w, size.h), shot);
  }
  platform::RgbaPicture shot;

 private:
  int64_t refresh_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: web_reference KEYS [REFRESH OUT.rgba]\n");
    return 2;
  }
  app::RunSettings settings;
  settings.machine.keys = argv[1];
  platform::WebSound sound([](const float*, std::size_t, double) {}, [] { return false; });
  app::Run run(settings, &sound);
  ShotOfRefresh shot(argc == 4 ? std::atoll(argv[2]) : -1);
  run.addFrameListener(&shot);
  int code = run.run(&startProgram);
  run.sound().finish(run.machine().now());
  std::printf("exit %d frames %llu hash %016llx\n", code, static_cast<unsigned long long>(sound.frames()),
              static_cast<unsigned long long>(sound.hash()));
  if (argc == 4) {
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(shot.shot.bytes.data()), std::streamsize(shot.shot.bytes.size()));
    if (!out || shot.shot.bytes.empty()) {
      std::fprintf(stderr, "web_reference: no picture of refresh %s written to %s\n", argv[2], argv[3]);
      return 1;
    }
    std::printf("shot %d %d\n", shot.shot.width, shot.shot.height);
  }
  return 0;
}

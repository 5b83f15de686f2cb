// web_reference KEYS: the show on the exact machine with the scripted keys, as the page runs
// it, and the card's output as the page's tidepool.soundFrames() counts and hashes it:
//   exit 0 frames 12345678 hash 0123456789abcdef
#include <cstdio>

#include "app/run.h"
#include "platform/host/web/web_sound.h"
#include "platform/pc/machine.h"
#include "shell/entry.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: web_reference KEYS\n");
    return 2;
  }
  app::RunSettings settings;
  settings.machine.keys = argv[1];
  platform::WebSound sound([](const float*, std::size_t, double) {}, [] { return false; });
  app::Run run(settings, &sound);
  int code = run.run(&startProgram);
  run.sound().finish(run.machine().now());
  std::printf("exit %d frames %llu hash %016llx\n", code, static_cast<unsigned long long>(sound.frames()),
              static_cast<unsigned long long>(sound.hash()));
  return 0;
}

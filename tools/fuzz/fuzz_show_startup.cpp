// The show's start-up on arbitrary data files: the input is a 4-byte little-endian length, that
// many bytes of OBJECTS.DAT, and the rest as TIDEPOOL.MOD. The show runs headless with the
// real card, the port question answered, up to the first scene's beginning (by then both files
// are read and the module is on the card) or a few seconds of emulated time at most: whatever
// the files hold, it ends with its fatal message or runs on, and touches nothing outside its
// tables, blocks and card memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/run.h"
#include "platform/pc/machine.h"
#include "shell/entry.h"
#include "tools/fuzz/fuzz_setup.h"

namespace {

constexpr int kSecondsOfShow = 4;  // far past the first scene's beginning
constexpr std::size_t kLengthBytes = 4;

std::vector<uint8_t> input(const std::vector<uint8_t>& objects, const std::vector<uint8_t>& module) {
  std::vector<uint8_t> out(kLengthBytes);
  for (std::size_t i = 0; i < kLengthBytes; ++i) out[i] = uint8_t(objects.size() >> (8 * i));
  out.insert(out.end(), objects.begin(), objects.end());
  out.insert(out.end(), module.begin(), module.end());
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzzing::seeds() {
  std::vector<uint8_t> objects = readFile(TIDEPOOL_BUILD_DIR "/OBJECTS.DAT");
  std::vector<uint8_t> show = readFile(TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD");
  std::vector<uint8_t> small = readFile(TIDEPOOL_SOURCE_DIR "/tests/fuzz_seeds/cues_4ch.mod");
  std::vector<uint8_t> cut(objects.begin(), objects.begin() + std::min<std::ptrdiff_t>(4096, std::ssize(objects)));
  return {input(objects, show), input(objects, small), input(cut, small), input({}, {})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::enterScratchDirectory();
  uint32_t objects = 0;
  for (std::size_t i = 0; i < kLengthBytes && i < size; ++i) objects |= uint32_t(data[i]) << (8 * i);
  std::size_t rest = size > kLengthBytes ? size - kLengthBytes : 0;
  std::size_t objectBytes = std::min<std::size_t>(objects, rest);
  fuzzing::writeScratchFile("OBJECTS.DAT", data + size - rest, objectBytes);
  fuzzing::writeScratchFile("TIDEPOOL.MOD", data + size - rest + objectBytes, rest - objectBytes);

  app::RunSettings settings;
  settings.machine.keys = "2";
  settings.timeLimit = kSecondsOfShow * platform::kUnitsPerSecond;
  app::Run run(settings);
  // The scenes that follow play what start-up has checked; replaying them finds nothing new and
  // took most of each input's time.
  run.onEvent([&run](const platform::ShowEvent& e) {
    if (e.kind == platform::ShowEvent::Kind::SceneBegin) run.stop(0);
  });
  run.run(&startProgram);
  return 0;
}

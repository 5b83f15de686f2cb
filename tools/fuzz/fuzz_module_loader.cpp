// Any bytes as "TIDEPOOL.MOD": load them and, when they load, play a few seconds of emulated
// time with a card at cardPort that answers play-position reads. Whatever the file holds,
// nothing may be read or written outside a table, a block or card memory.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/pc/emu_time.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "platform/pc/port_bus.h"
#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "tools/fuzz/fuzz_setup.h"

namespace {

constexpr uint16_t kPort = 0x220;
// Long enough for several rows at any speed and tempo the replay allows, short enough for
// about a thousand inputs a second.
constexpr int kSecondsOfReplay = 3;

// Just enough of a card for the replay's one read: the play position, taken from wherever the
// voice was last put, so sample swaps see positions inside and outside their samples.
class PositionCard : public platform::PortDevice {
 public:
  uint8_t in8(uint16_t) override { return 0; }
  void out8(uint16_t port, uint8_t value) override {
    if (port == kPort + 0x103) reg_ = value;
  }
  uint16_t in16(uint16_t) override { return lastWord_ ^ uint16_t(reg_ << 9); }
  void out16(uint16_t, uint16_t value) override { lastWord_ = value; }

 private:
  uint8_t reg_ = 0;
  uint16_t lastWord_ = 0;
};

}  // namespace

std::vector<std::vector<uint8_t>> fuzzing::seeds() {
  namespace fs = std::filesystem;
  std::vector<std::vector<uint8_t>> out;
  for (const char* module : {TIDEPOOL_BUILD_DIR "/FIXTURE.MOD", TIDEPOOL_BUILD_DIR "/TIDEPOOL.MOD"}) {
    std::vector<uint8_t> bytes = readFile(module);
    if (!bytes.empty()) out.push_back(std::move(bytes));
  }
  for (const auto& entry : fs::directory_iterator(TIDEPOOL_SOURCE_DIR "/tests/fuzz_seeds")) {
    out.push_back(readFile(entry.path().string()));
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::enterScratchDirectory();
  fuzzing::writeScratchFile("TIDEPOOL.MOD", data, size);
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  PositionCard card;
  cardPort = kPort;
  machine.bus().map(kPort, kPort + 0x107, &card);
  startResidentMemory();
  startPlayer();
  if (loadModule("TIDEPOOL.MOD")) {
    startReplay();
    machine.runFor(kSecondsOfReplay * platform::kUnitsPerSecond);
    stopReplay();
    freeModule();
  }
  return 0;
}

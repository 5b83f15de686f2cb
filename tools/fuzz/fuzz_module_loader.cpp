// Any bytes as "TIDEPOOL.MOD": load them and, when they load, play 60 s of emulated time with
// a card at cardPort that answers play-position reads. Whatever the file holds, nothing may be
// read or written outside a table, a block or card memory.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pc/emu_time.h"
#include "platform/pc/pc.h"
#include "platform/pc/port_bus.h"
#include "platform/pc/machine.h"
#include "player/gf1.h"
#include "player/gf1_init.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "shell/cues.h"
#include "shell/memory.h"
#include "tests/support/resident_memory.h"

namespace {

constexpr uint16_t kPort = 0x220;
constexpr int kSecondsOfReplay = 60;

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

const char* scratchDirectory() {
  static std::string dir = [] {
    char pattern[] = "/tmp/tidepool-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made || chdir(made) != 0) std::abort();
    return std::string(made);
  }();
  return dir.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)scratchDirectory();
  if (std::FILE* f = std::fopen("TIDEPOOL.MOD", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  platform::Machine machine({});
  platform::MachineScope scope(machine);
  PositionCard card;
  cardPort = kPort;
  machine.bus().map(kPort, kPort + 0x107, &card);
  testing_support::startWithResidentMemory();
  clearPlayer();
  cueValue = 0;
  initGf1();
  resetSongPosition();
  if (loadModule("TIDEPOOL.MOD")) {
    startReplay();
    machine.runFor(kSecondsOfReplay * platform::kUnitsPerSecond);
    stopReplay();
    freeModule();
  }
  return 0;
}

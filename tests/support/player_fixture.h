// An exact machine with a recording card at cardPort, DOS memory as the shell leaves it and
// the player in its power-on state; modules come from the MOD writer.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/pc/emu_time.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc.h"
#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/channel_state.h"
#include "player/frequency_table.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "runtime/cues.h"
#include "runtime/memory.h"
#include "tests/support/mod_writer.h"
#include "tests/support/recording_card.h"
#include "tests/support/test_machine.h"

namespace testing_support {

constexpr uint16_t kTestCardPort = 0x220;
constexpr uint16_t kCardPortSpan = 0x108;

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() : machine_({}), scope_(machine_), card(kTestCardPort) {
    cardPort = kTestCardPort;
    machine_.bus().map(kTestCardPort, kTestCardPort + kCardPortSpan - 1, &card);
    startResidentMemory();
    clearPlayer();
    buildFrequencyTable();
    cueValue = 0;
  }
  ~PlayerTest() override {
    if (replayRunning()) stopReplay();
    freeModule();
  }

  // Writes the module into the scratch directory and loads it.
  bool load(const ModFile& mod, const char* name = "TEST.MOD") {
    dir_.write(name, mod.bytes());
    return loadModule(name);
  }
  // Loads, sets the song position and clears the card log: ready for runTick.
  void loadForTicks(const ModFile& mod) {
    ASSERT_TRUE(load(mod));
    resetSongPosition();
    card.clear();
  }
  // Lets n timer interrupts pass at the rate the timer runs at.
  void runInterrupts(int n) { machine_.runFor(platform::pitPeriod(machine_.pit().divisor()) * n); }

  ScratchDirectory dir_;
  platform::Machine machine_;
  platform::MachineScope scope_;
  RecordingCard card;
};

}  // namespace testing_support

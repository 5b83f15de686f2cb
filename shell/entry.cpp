#include "shell/entry.h"

#include "platform/pc/pc.h"
#include "player/gf1.h"
#include "player/gf1_init.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "scenes/morph/morph_state.h"
#include "shell/cues.h"
#include "shell/data_file.h"
#include "shell/fatal.h"
#include "shell/memory.h"
#include "video/palette.h"
#include "video/vga.h"

namespace {

constexpr uint8_t kKeyboardOnlyMasked = 0x02;

void printDos(const char* dollarTerminated) { pc::dosPrintString(dollarTerminated); }

}  // namespace

uint8_t waitKey() { return pc::biosReadKey(); }

void askCardPort() {
  setTextMode();
  printDos("If you have a GUS you will hear great music at..\r\n0 = 210h, 1 = 220h, 2 = 230h, 3 = 240h, 4 = 250h..? $");
  uint8_t key;
  do {
    key = waitKey();
  } while (key < '0' || key > '4');
  cardPort = uint16_t(0x210 + 0x10 * (key - '0'));
}

void resetProgramData() {
  clearPlayer();
  cardPort = 0;
  cueValue.store(0, std::memory_order_relaxed);
  for (TimerHook* hook : timerHooks) {
    hook->enable.store(0, std::memory_order_relaxed);
    hook->countdown.store(0, std::memory_order_relaxed);
  }
  resetMorphVariables();
  sineBlock = 0;
  dataFile = {};
}

void startProgram() {
  resetProgramData();
  runProgram();
}

void runProgram() {
  pc::DosResult resized = pc::dosResizeBlock(pc::programSegment(), kResidentParagraphs);
  if (!resized.ok || resized.value != kResidentParagraphs) fatalExit(FatalMessage::memoryResize, resized.error);
  pc::dosSetAllocationStrategy(1);  // best fit

  askCardPort();
  setMode13h();
  fadeInTitlePicture();

  sineBlock = allocBlock(kSineBlockParagraphs);
  setInterruptMask(kKeyboardOnlyMasked);

  initGf1();
  resetSongPosition();
  if (!loadModule("TIDEPOOL.MOD")) fatalExit(FatalMessage::module, 0);
  startReplay();
  openDataFile();

  runSceneSequence();

  freeModule();
  freeBlock(sineBlock);
  setInterruptMask(0);
  waitKey();
  setTextMode();
  pc::dosExit(0);
}

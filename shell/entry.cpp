/*
 * Takes the program from a clean state through start-up, the scenes and shut-down, ending in a DOS
 * exit. The order in runProgram matters: memory is resized before blocks are taken, and the module
 * is loaded before the replay starts. A refused resize or a failed module load ends in fatalExit.
 */
#include "shell/entry.h"

#include "platform/pc/pc.h"
#include "player/card_registers.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "runtime/data_file.h"
#include "runtime/fatal.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "scenes/scene_state.h"
#include "video/palette.h"
#include "video/screen.h"
#include "video/sine_table.h"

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
  // Key '2' gives 0x210 + 0x20 = 0x230.
  cardPort = uint16_t(0x210 + 0x10 * (key - '0'));
}

void resetProgramData() {
  resetRuntime();
  resetPlayer();
  resetVideo();
  resetScenes();
}

void startProgram() {
  resetProgramData();
  runProgram();
}

void runProgram() {
  pc::DosResult resized = startResidentMemory();
  if (!resized.ok || resized.value != kResidentParagraphs) fatalExit(FatalMessage::memoryResize, resized.error);

  askCardPort();
  setMode13h();
  fadeInTitlePicture();

  sineBlock = allocBlock(kSineBlockParagraphs);
  setInterruptMask(kKeyboardOnlyMasked);

  startPlayer();
  if (!loadModule("TIDEPOOL.MOD")) fatalExit(FatalMessage::module, 0);
  startReplay();
  openDataFile();

  runSceneSequence();

  freeModule();
  freeBlock(sineBlock);
  // Unmasks the keyboard's interrupt (bit 1) before waitKey; with it still masked, no key would
  // arrive and the wait would not end.
  setInterruptMask(0);
  waitKey();
  setTextMode();
  pc::dosExit(0);
}

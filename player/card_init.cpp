/*
 * Brings the GF1 from an unknown state to 20 silent, stopped voices. The order matters: the chip
 * is held in reset and released with settling delays, its control registers are zeroed, voices are
 * stopped between two clearings of pending interrupts, and the reset register gets its running
 * value after that.
 */
#include "player/card_init.h"

#include "player/card_registers.h"
#include "player/frequency_table.h"

namespace {

constexpr uint8_t kResetHold = 0;
constexpr uint8_t kResetRun = 1;
constexpr uint8_t kResetRunWithOutputAndIrq = 7;
// The count is stored less one: 20 voices give 0xC0 | 19 = 0xD3.
constexpr uint8_t kTwentyActiveVoices = 0xC0 | (kActiveVoices - 1);
constexpr uint8_t kVoiceStop = 3;
constexpr uint8_t kRampStop = 3;
constexpr uint8_t kHighestVoice = 31;

// Reading these registers clears whatever the chip has pending.
void clearPendingInterrupts() {
  (void)readReg8(gf1reg::dramDmaControl);
  (void)readReg8(gf1reg::samplingControl);
  (void)readReg8(gf1reg::irqSource);
}

}  // namespace

void initGf1() {
  buildFrequencyTable();

  writeReg8(gf1reg::reset, kResetHold);
  settleDelay();
  writeReg8(gf1reg::reset, kResetRun);
  settleDelay();
  writeReg8(gf1reg::dramDmaControl, 0);
  writeReg8(gf1reg::timerControl, 0);
  writeReg8(gf1reg::samplingControl, 0);
  writeReg8(gf1reg::activeVoices, kTwentyActiveVoices);

  readIrqStatus();
  clearPendingInterrupts();
  for (int voice = kHighestVoice; voice >= 0; --voice) {
    selectVoice(uint8_t(voice));
    writeReg8(gf1reg::voiceControl, kVoiceStop);
    writeReg8(gf1reg::rampControl, kRampStop);
  }
  clearPendingInterrupts();
  writeReg8(gf1reg::reset, kResetRunWithOutputAndIrq);

  for (uint8_t voice = 0; voice < kActiveVoices; ++voice) {
    // Ramp rate and volume belong to a voice, so the selection must come first.
    selectVoice(voice);
    writeReg8(gf1reg::rampRate, kRampRate);
    writeReg16(gf1reg::currentVolume, kSilentLevel);
  }
}

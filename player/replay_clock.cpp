/*
 * Speeds the PC timer up to about 1000 interrupts a second and derives the song's ticks from it.
 * startReplay saves the old vector 8 handler and installs timerInterrupt, which adds a fraction of
 * a tick each time, calls runTick on a carry and runs the two voice phases 4 and 5 interrupts
 * later. stopReplay puts the saved handler back. The song position has to be set before the first
 * tick.
 */
#include "player/replay_clock.h"

#include "player/card_init.h"
#include "player/card_registers.h"
#include "player/channel_state.h"
#include "player/module_loader.h"
#include "player/sequencer.h"
#include "player/voice_output.h"
#include "runtime/cues.h"
#include "runtime/fatal.h"

ReplayClock replayClock{};

namespace {

constexpr uint8_t kTimerVector = 8;
constexpr uint16_t kPitControl = 0x43;
constexpr uint16_t kPitChannel0 = 0x40;
constexpr uint8_t kChannel0Mode3LowHigh = 0x36;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kStartPhase = 20;  // no voice phase before the first tick
constexpr uint16_t kInterruptsPerSecond = 1000;
constexpr uint8_t kMixOutputOn = 1;
constexpr uint8_t kMixAllOff = 3;
constexpr uint8_t kVoiceStop = 3;
constexpr uint8_t kRampStop = 3;
constexpr uint16_t kStartRow = 64;  // the first row tick loads a pattern

// The mode byte announces the low byte first, then the high byte. The timer takes a divisor of 0
// as 65536, the 18.2 Hz rate that stopReplay restores.
void setTimerDivisor(uint16_t divisor) {
  pc::out8(kPitControl, kChannel0Mode3LowHigh);
  pc::out8(kPitChannel0, uint8_t(divisor));
  pc::out8(kPitChannel0, uint8_t(divisor >> 8));
}

pc::InterruptHandler installTimerHandler(pc::InterruptHandler handler) {
  pc::InterruptHandler previous = pc::getInterruptVector(kTimerVector);
  pc::setInterruptVector(kTimerVector, handler);
  return previous;
}

}  // namespace

// For 50 the high word is 3276 with remainder 800 and the low word 800 × 65536 / 1000 = 52428,
// together 214748364. The argument must stay below 1000, or the high word no longer fits 16 bits.
uint32_t tickIncrementFor(uint16_t ticksPerSecond) {
  uint32_t highWord = (uint32_t(ticksPerSecond) << 16) / kInterruptsPerSecond;
  uint32_t remainder = (uint32_t(ticksPerSecond) << 16) % kInterruptsPerSecond;
  uint32_t lowWord = (remainder << 16) / kInterruptsPerSecond;
  return highWord << 16 | lowWord;
}

void resetSongPosition() {
  song.row = kStartRow;
  song.orderPosition = 0;
  song.speed = kDefaultSpeed;
  // The first runTick counts this down to 0 and so reads a row at once.
  song.tickCounter = 1;
}

void setTempo(uint8_t tempo) {
  replayClock.tempo = tempo;
  replayClock.tickIncrement = tickIncrementFor(uint16_t(2 * tempo / 5));
}

void startReplay() {
  pc::cli();
  replayClock.chainCountdown = kChainInterval;
  for (uint16_t k = 0; k < channelCount; ++k) {
    channels[k].frequency = 0;
    channels[k].volume = 0;
  }
  // Chaining and stopReplay both need the saved handler; a second start without a stop would save
  // timerInterrupt itself.
  replayClock.previousTimerHandler = installTimerHandler(&timerInterrupt);
  setTimerDivisor(kTimerDivisor);
  setTempo(kDefaultTempo);
  replayClock.tickAccumulator = 0;
  replayClock.tickPhase = kStartPhase;
  writeMixControl(kMixOutputOn);
  replayClock.running = true;
  setFatalExitHook(&stopReplay);
  pc::sti();
  pc::reportReplay(true);
}

void stopReplay() {
  pc::cli();
  writeMixControl(kMixAllOff);
  setTimerDivisor(0);
  installTimerHandler(replayClock.previousTimerHandler);
  replayClock.running = false;
  setFatalExitHook(nullptr);
  pc::sti();
  for (int voice = kActiveVoices - 1; voice >= 0; --voice) {
    selectVoice(uint8_t(voice));
    writeReg8(gf1reg::voiceControl, kVoiceStop);
    writeReg8(gf1reg::rampControl, kRampStop);
  }
  pc::reportReplay(false);
}

bool replayRunning() { return replayClock.running; }

void timerInterrupt() {
  // The hooks run first, before the end of interrupt and with interrupts still disabled.
  serveTimerHooks();
  pc::out8(kPicCommand, kEndOfInterrupt);
  pc::sti();

  ++replayClock.tickPhase;
  uint32_t before = replayClock.tickAccumulator;
  replayClock.tickAccumulator += replayClock.tickIncrement;
  // An unsigned sum below its old value has wrapped, and what is left over counts toward the next
  // tick. At tempo 255 ticks are still at least 9 interrupts apart, so both voice phases fit
  // between them.
  if (replayClock.tickAccumulator < before) {
    replayClock.tickPhase = 0;
    runTick();
  } else if (replayClock.tickPhase == kRampDownPhase) {
    rampDownVoices();
  } else if (replayClock.tickPhase == kVoiceUpdatePhase) {
    updateVoices();
  }

  if (--replayClock.chainCountdown == 0) {
    replayClock.chainCountdown = kChainInterval;
    pc::chainToHandler(replayClock.previousTimerHandler);
  }
}

// Stop a running replay first: this forgets previousTimerHandler without putting it back.
void clearPlayer() {
  clearModule();
  clearSequencer();
  replayClock = {};
  channelMask = 0x00FF;
  setFatalExitHook(nullptr);
}

void resetPlayer() {
  clearPlayer();
  cardPort = 0;
}

void startPlayer() {
  clearPlayer();
  cueValue = 0;
  initGf1();
  resetSongPosition();
}

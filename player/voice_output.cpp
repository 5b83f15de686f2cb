/*
 * Turns the channel states into register writes, channel k driving voice k. After a tick,
 * rampDownVoices fades the voices that isMoved picks out; updateVoices then repositions them, sets
 * volume and frequency, and finally starts the new notes and clears the requests. The register
 * writes act on the voice chosen last, so selectVoice has to come before each voice's work.
 */
#include "player/voice_output.h"

#include "player/card_registers.h"
#include "player/channel_state.h"
#include "player/module_loader.h"

// The entries rise throughout, which lets writeVolume choose the ramp direction by comparing two
// of them.
const std::array<uint16_t, 64> VolumeTable = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0, 0xB700, 0xB930, 0xBB50,
    0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300, 0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0,
    0xC9E0, 0xCAF0, 0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150, 0xD1A0,
    0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0, 0xD550, 0xD5C0, 0xD630, 0xD6A0,
    0xD720, 0xD790, 0xD810, 0xD890, 0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0,
    0xDBF0, 0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80};

uint16_t channelMask = 0x00FF;

namespace {

constexpr uint8_t kVoiceStop = 3;
constexpr uint8_t kRampStop = 3;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;
// Works as a mask only while the memory size is a power of two; addresses beyond it wrap around.
constexpr uint32_t kAddressMask = kCardMemoryBytes - 1;
constexpr uint8_t kLastVolumeIndex = 63;

uint8_t highByte(uint16_t v) { return uint8_t(v >> 8); }

void writeAddress(uint8_t highRegister, uint8_t lowRegister, uint32_t address) {
  address &= kAddressMask;
  writeReg16(highRegister, addressHigh(address));
  writeReg16(lowRegister, addressLow(address));
}

void setCurrentAddress(const ChannelState& ch, uint16_t offset) {
  writeAddress(gf1reg::currentHigh, gf1reg::currentLow, ch.sampleStart + offset);
  settleDelay();
}

void setEndAndLoop(const ChannelState& ch) {
  writeAddress(gf1reg::loopEndHigh, gf1reg::loopEndLow, ch.sampleStart + ch.sampleEnd);
  writeAddress(gf1reg::loopStartHigh, gf1reg::loopStartLow, ch.sampleStart + ch.loopStart);
}

// Naming the same sample again without a note changes the volume but lets the voice play on.
bool swapsSample(const ChannelState& ch) { return ch.restart == RestartKind::sampleSwap && ch.sample != ch.previousSample; }

// Has to cover each case in which moveVoice changes the position, or the voice would jump without
// having been faded.
bool isMoved(const ChannelState& ch) {
  return ch.restart == RestartKind::noteStart || swapsSample(ch) ||
         (ch.restart == RestartKind::none && ch.startOffset != 0);
}

// How far the voice had played into the old sample, so the new one carries on from there.
uint16_t playedIntoOldSample(const ChannelState& ch) {
  // A channel that had no sample before has no position to carry over: the new one starts
  // at its beginning.
  if (ch.previousSample == 0 || ch.previousSample > kSampleCount || ch.sampleEnd == 0) return 0;
  uint16_t high = readReg16(gf1reg::currentHigh | gf1reg::readFlag);
  uint16_t low = readReg16(gf1reg::currentLow | gf1reg::readFlag);
  // Only the low 16 bits are compared, and the subtraction may wrap: from start 0x1FF00 to
  // position 0x20010 it is 0x0010 - 0xFF00 = 0x0110, the right distance.
  uint16_t played = uint16_t(addressFromRegisters(high, low) - uint16_t(sampleInfos[ch.previousSample - 1].cardStart));
  return played >= ch.sampleEnd ? uint16_t(ch.sampleEnd - 1) : played;
}

void moveVoice(ChannelState& ch) {
  switch (ch.restart) {
    case RestartKind::noteStart:
      // The voice stays stopped from here until the second loop of updateVoices starts it.
      writeReg8(gf1reg::voiceControl, kVoiceStop);
      settleDelay();
      setCurrentAddress(ch, ch.startOffset);
      if (ch.sample != ch.previousSample) {
        setEndAndLoop(ch);
        writeReg8(gf1reg::voiceControl, kVoiceStop);
      }
      break;
    case RestartKind::sampleSwap:
      if (ch.sample == ch.previousSample) break;
      {
        // The position has to be read before setCurrentAddress overwrites it.
        uint16_t played = playedIntoOldSample(ch);
        if (ch.startOffset == 0) ch.startOffset = played;  // an offset in the same cell wins
      }
      setCurrentAddress(ch, ch.startOffset);
      setEndAndLoop(ch);
      // A swapped sample runs on at once, without waiting for the second loop of updateVoices.
      writeReg8(gf1reg::voiceControl, ch.voiceMode);
      settleDelay();
      break;
    case RestartKind::none:
      if (ch.startOffset != 0) setCurrentAddress(ch, ch.startOffset);
      break;
  }
}

void writeVolume(const ChannelState& ch, uint16_t channel) {
  uint16_t v = (channelMask >> channel) & 1 ? ch.volume : 0;
  uint16_t from = VolumeTable[scaledVolume(ch.previousVolume)];
  uint16_t to = VolumeTable[scaledVolume(v)];
  writeReg8(gf1reg::rampControl, kRampStop);
  // The ramp bounds take only high bytes, so levels such as 0xC300 and 0xC3F0 leave nothing to
  // ramp and the new one is written directly.
  if (highByte(from) == highByte(to)) {
    writeReg16(gf1reg::currentVolume, to);
  } else if (from < to) {
    writeReg8(gf1reg::rampStart, highByte(from));
    writeReg8(gf1reg::rampEnd, highByte(to));
    writeReg8(gf1reg::rampControl, kRampUp);
  } else {
    // The lower level goes into the start register for a downward ramp too; the control byte alone
    // gives the direction.
    writeReg8(gf1reg::rampStart, highByte(to));
    writeReg8(gf1reg::rampEnd, highByte(from));
    writeReg8(gf1reg::rampControl, kRampDown);
  }
}

}  // namespace

uint8_t scaledVolume(uint16_t volume) {
  // Adding 32 before dividing by 64 rounds: volume 41 at master volume 48 gives 1968 + 32 = 2000,
  // and so 31. The cap keeps the index inside VolumeTable.
  uint32_t index = (uint32_t(volume) * masterVolume + 32) >> 6;
  return uint8_t(index > kLastVolumeIndex ? kLastVolumeIndex : index);
}

uint16_t addressHigh(uint32_t address) { return uint16_t((address >> 7) & 0x1FFF); }
uint16_t addressLow(uint32_t address) { return uint16_t((address & 0x7F) << 9); }
// Address 0x12345 is written as 0x0246 and 0x8A00 and comes back as 0x2345, its upper bits
// dropped.
uint16_t addressFromRegisters(uint16_t high, uint16_t low) { return uint16_t(high << 7 | ((low >> 9) & 0x7F)); }

void rampDownVoices() {
  for (uint16_t k = 0; k < channelCount; ++k) {
    ChannelState& ch = channels[k];
    selectVoice(uint8_t(k));
    if (!isMoved(ch)) continue;
    uint16_t level = VolumeTable[scaledVolume(ch.previousVolume)];
    // Makes writeVolume, one interrupt later, ramp up from silence instead of from the old level.
    ch.previousVolume = 0;
    writeReg8(gf1reg::rampControl, kRampStop);
    writeReg8(gf1reg::rampStart, highByte(VolumeTable[0]));
    writeReg8(gf1reg::rampEnd, highByte(level));
    writeReg8(gf1reg::rampControl, kRampDown);
  }
}

void updateVoices() {
  for (uint16_t k = 0; k < channelCount; ++k) {
    ChannelState& ch = channels[k];
    selectVoice(uint8_t(k));
    moveVoice(ch);
    writeVolume(ch, k);
    writeReg16(gf1reg::frequencyControl, ch.frequency);
  }
  // A second pass, so that new notes start close together once all voices are placed.
  for (uint16_t k = 0; k < channelCount; ++k) {
    ChannelState& ch = channels[k];
    selectVoice(uint8_t(k));
    if (ch.restart == RestartKind::noteStart) {
      writeReg8(gf1reg::voiceControl, ch.voiceMode);
      settleDelay();
    }
    // The request is used up here; left standing, it would move the voice again after the next
    // tick.
    ch.restart = RestartKind::none;
    ch.startOffset = 0;
  }
}

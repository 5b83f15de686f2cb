/*
 * Applies a channel's pattern command in two phases. On the row tick, rowEffect makes the
 * immediate changes, stores what later ticks need and steers the song's row, order position and
 * speed. On the effect ticks, tickEffect turns those stored values into new periods, volumes and
 * frequencies. The results stay in ChannelState for the voice update to send; panning is the
 * exception and goes straight to the card.
 */
#include "player/effects.h"

#include <algorithm>

#include "player/card_registers.h"
#include "player/frequency_table.h"
#include "player/period_table.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "runtime/cues.h"

const std::array<uint8_t, 32> VibratoTable = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                              225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                              212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

namespace {

constexpr int kMaxVolume = 63;
constexpr uint16_t kLastRow = 63;
constexpr uint8_t kHighestBreakParam = 0x63;
constexpr uint8_t kFirstTempo = 32;
constexpr uint16_t kOffsetUnit = 256;

uint8_t high(uint8_t param) { return param >> 4; }
uint8_t low(uint8_t param) { return param & 15; }

// Takes a signed value so that a slide below 0 is seen as negative and stops at 0. A set volume of
// 64 becomes 63.
uint16_t clampVolume(int v) { return uint16_t(std::clamp(v, 0, kMaxVolume)); }

// period − amount, not below the highest note (nor below 0).
uint16_t slideUp(uint16_t period, int amount, uint8_t finetune) {
  int p = int(period) - amount;
  int lowest = minPeriod(finetune);
  return uint16_t(p < lowest ? lowest : p);
}

uint16_t slideDown(uint16_t period, int amount, uint8_t finetune) {
  return uint16_t(std::min<int>(int(period) + amount, maxPeriod(finetune)));
}

// Moves towards the target without passing it: from 400 to 428 at speed 16 the period goes 416,
// then 428.
void tonePortamentoStep(ChannelState& ch, uint8_t speed) {
  if (ch.period < ch.targetPeriod) {
    ch.period = uint16_t(std::min<int>(ch.period + speed, ch.targetPeriod));
  } else if (ch.period > ch.targetPeriod) {
    ch.period = uint16_t(std::max<int>(int(ch.period) - speed, ch.targetPeriod));
  }
  ch.frequency = frequencyFor(ch.period);
}

// The position wraps at 256; bits 2 to 6 pick the table entry and bit 7 the direction. From
// position 0 with speed 4 and depth 8 it becomes 16, entry 4 is 98, and 98 * 8 >> 7 = 6, so period
// 428 sounds as 422. ch.period keeps the unbent note.
void vibratoStep(ChannelState& ch, uint8_t speed, uint8_t depth) {
  ch.vibratoPosition = uint8_t(ch.vibratoPosition + 4 * speed);
  int delta = (VibratoTable[(ch.vibratoPosition >> 2) & 31] * depth) >> 7;
  // The first half of the cycle raises the pitch (a smaller period).
  if (!(ch.vibratoPosition & 0x80)) delta = -delta;
  // Compared unsigned: below 0 wraps to a very large period and meets the lower limit.
  uint16_t p = uint16_t(ch.period + delta);
  p = std::clamp(p, minPeriod(ch.finetune), maxPeriod(ch.finetune));
  ch.frequency = frequencyFor(p);
}

// Both nibbles count here: 0x42 adds 4 and takes 2.
void volumeSlideBoth(ChannelState& ch) { ch.volume = clampVolume(int(ch.volume) + high(ch.param) - low(ch.param)); }

// Looks up the three periods once per row: 0x47 gives the note, 4 columns up and 7 columns up,
// each capped at the highest note.
void setArpeggio(ChannelState& ch) {
  uint8_t n = noteColumn(ch.period);
  const auto& row = PeriodTable[ch.finetune];
  ch.arpeggioPeriods = {row[n], row[std::min(n + high(ch.param), int(kHighestNote))],
                        row[std::min(n + low(ch.param), int(kHighestNote))]};
}

void patternBreak(uint8_t param) {
  param = std::min(param, kHighestBreakParam);
  // The nibbles are decimal digits: 0x32 means row 32, not 50.
  uint16_t target = uint16_t(high(param) * 10 + low(param));
  // 0x5E and 0x5F read as rows 64 and 65, past the pattern's end: they start at row 0.
  song.breakRow = target > kLastRow ? 0 : target;
  song.row = kLastRow;
}

void rowExtended(ChannelState& ch) {
  uint8_t x = low(ch.param);
  switch (high(ch.param)) {
    case effect::finePortamentoUp: ch.period = slideUp(ch.period, x, ch.finetune); break;
    case effect::finePortamentoDown: ch.period = slideDown(ch.period, x, ch.finetune); break;
    case effect::fineVolumeUp: ch.volume = clampVolume(ch.volume + x); break;
    case effect::fineVolumeDown: ch.volume = clampVolume(int(ch.volume) - x); break;
    default: break;
  }
}

void tickExtended(ChannelState& ch, uint16_t channel) {
  uint8_t x = low(ch.param);
  switch (high(ch.param)) {
    case effect::panPosition:
      // Pan is a voice register, so the channel's own voice must be selected first.
      selectVoice(uint8_t(channel));
      writeReg8(gf1reg::pan, x);
      break;
    case effect::retrigger:
      if (ch.rowTick == x) {
        // Restarting the count repeats the note every x ticks within the row.
        ch.rowTick = 0;
        ch.restart = RestartKind::noteStart;
      }
      break;
    case effect::noteCut:
      if (ch.rowTick == x) {
        ch.period = 0;
        ch.frequency = 0;
      }
      break;
    case effect::noteDelay:
      if (ch.rowTick == x) {
        ch.restart = RestartKind::noteStart;
        ch.vibratoPosition = 0;
        // targetPeriod holds the note given in the cell, which takes effect at this tick.
        ch.period = ch.targetPeriod;
        ch.frequency = frequencyFor(ch.period);
      }
      break;
    default: break;
  }
}

}  // namespace

void rowEffect(ChannelState& ch, uint16_t channel) {
  uint8_t x = high(ch.param), y = low(ch.param);
  switch (ch.command) {
    case effect::arpeggio: setArpeggio(ch); break;
    case effect::tonePortamento:
      if (ch.param) ch.portaSpeed = ch.param;
      // A zero parameter reuses the last speed; tickEffect reads it from ch.param.
      ch.param = ch.portaSpeed;
      break;
    case effect::vibrato:
      // Each nibble is remembered separately: 0x35 followed by 0x40 gives 0x45.
      if (y) ch.vibratoDepth = y;
      if (x) ch.vibratoSpeed = uint8_t(x * 16);
      ch.param = uint8_t(ch.vibratoSpeed + ch.vibratoDepth);
      break;
    case effect::sampleOffset:
      // Parameter 0x0C asks for byte 3072; in a sample ending at 3000 that becomes 2999.
      ch.startOffset = uint16_t(ch.param * kOffsetUnit);
      // An offset at or past the end starts on the last byte; a sample without data has no
      // last byte and no offset.
      if (ch.startOffset >= ch.sampleEnd) ch.startOffset = ch.sampleEnd ? uint16_t(ch.sampleEnd - 1) : 0;
      break;
    case effect::positionJump:
      // breakRow is left alone, so a pattern break in another channel can still choose the row.
      song.row = kLastRow;
      song.orderPosition = ch.param;
      break;
    case effect::setVolume: ch.volume = clampVolume(ch.param); break;
    case effect::patternBreak: patternBreak(ch.param); break;
    case effect::extended: rowExtended(ch); break;
    case effect::speedOrTempo:
      if (ch.param == 0) break;
      if (ch.param < kFirstTempo) {
        song.speed = ch.param;
        // The running countdown is reloaded too, so the new speed already governs this row.
        song.tickCounter = ch.param;
      } else {
        setTempo(ch.param);
      }
      break;
    default: break;
  }
}

void tickEffect(ChannelState& ch, uint16_t channel) {
  switch (ch.command) {
    // ch.period stays on the base note; just the frequency changes.
    case effect::arpeggio: ch.frequency = frequencyFor(ch.arpeggioPeriods[ch.arpeggioStep]); break;
    case effect::portamentoUp:
      ch.period = slideUp(ch.period, ch.param, ch.finetune);
      ch.frequency = frequencyFor(ch.period);
      break;
    case effect::portamentoDown:
      ch.period = slideDown(ch.period, ch.param, ch.finetune);
      ch.frequency = frequencyFor(ch.period);
      break;
    case effect::tonePortamento: tonePortamentoStep(ch, ch.param); break;
    case effect::vibrato: vibratoStep(ch, high(ch.param), low(ch.param)); break;
    case effect::tonePortamentoVolumeSlide:
      volumeSlideBoth(ch);
      // ch.param carries the volume slide here, so the portamento speed comes from the remembered
      // value.
      tonePortamentoStep(ch, ch.portaSpeed);
      break;
    case effect::vibratoVolumeSlide:
      volumeSlideBoth(ch);
      // Undoes the × 16 with which rowEffect stores the speed.
      vibratoStep(ch, ch.vibratoSpeed >> 4, ch.vibratoDepth);
      break;
    case effect::cue: setCueValue(ch.param); break;
    case effect::volumeSlide:
      // The upward nibble wins: 0x42 adds 4 and ignores the 2, unlike volumeSlideBoth.
      if (high(ch.param)) {
        ch.volume = clampVolume(ch.volume + high(ch.param));
      } else {
        ch.volume = clampVolume(int(ch.volume) - low(ch.param));
      }
      break;
    case effect::extended: tickExtended(ch, channel); break;
    default: break;
  }
}

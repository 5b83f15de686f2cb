/*
 * Advances the song tick by tick and leaves the result in channels, from which the voice output
 * later takes it. runTick counts down the ticks of a row; when they run out, rowTick loads a
 * pattern if needed, decodes one cell per channel and applies it, and on the other ticks
 * effectTick carries the running effects on. song holds the position that these steps share.
 */
#include "player/sequencer.h"

#include "player/channel_state.h"
#include "player/effects.h"
#include "player/frequency_table.h"
#include "player/module_loader.h"
#include "player/period_table.h"

std::array<ChannelState, kMaxChannels> channels{};
SongPosition song{};

namespace {

// A restart position from 120 on means "from the beginning".
constexpr uint8_t kRestartLimit = 120;
constexpr uint16_t kMaxChannelVolume = 63;
constexpr uint16_t kShortestLoop = 2;
constexpr uint8_t kVoicePlayOnce = 0;
constexpr uint8_t kVoiceLoop = 8;

struct Cell {
  uint8_t sample;
  uint16_t period;
  uint8_t command;
  uint8_t param;
};

// The sample number is split over two bytes: 11 40 2C 20 (hex) gives sample 0x12 = 18, period
// 0x140 = 320, command 12 and parameter 32.
Cell decodeCell(const uint8_t* b) {
  return {uint8_t((b[0] & 0xF0) | (b[2] >> 4)), uint16_t((b[0] & 0x0F) << 8 | b[1]), uint8_t(b[2] & 0x0F), b[3]};
}

bool isExtended(uint8_t command, uint8_t param, uint8_t sub) {
  return command == effect::extended && (param >> 4) == sub;
}

void loadPattern() {
  if (song.orderPosition >= songLength) song.orderPosition = restartPosition < kRestartLimit ? restartPosition : 0;
  // songLength is at most 128, so the position names an entry of the order table, and every
  // entry names a loaded pattern.
  uint16_t pattern = OrderTable[song.orderPosition % kOrderCount];
  uint32_t rowBytes = uint32_t(channelCount) * kCellBytes;
  song.rowPointer = uint32_t(pattern) * kRowsPerPattern * rowBytes;
  song.row = song.breakRow;
  song.rowPointer += song.breakRow * rowBytes;
  // A break row counts for one load only; later patterns start at row 0 again.
  song.breakRow = 0;
  song.playingOrder = song.orderPosition;
  song.playingPattern = pattern;
  ++song.orderPosition;
  ++song.patternLoads;
}

// The number counts from 1, and the caller has checked its range.
void setUpSample(ChannelState& ch, uint8_t number) {
  const SampleInfo& info = sampleInfos[number - 1];
  ch.previousSample = ch.sample;
  ch.sample = number;
  ch.volume = info.volume > kMaxChannelVolume ? kMaxChannelVolume : info.volume;
  // Provisional: a note in the same cell turns this into noteStart, a delayed note into none.
  ch.restart = RestartKind::sampleSwap;
  ch.sampleStart = info.cardStart;
  ch.finetune = uint8_t(info.finetune & 15);  // a finetune byte above 15 keeps its low nibble
  ch.loopStart = info.loopStart;
  ch.loopLength = info.loopLength;
  ch.sampleEnd = info.length;
  ch.voiceMode = kVoicePlayOnce;
  if (info.loopLength > kShortestLoop) {
    ch.voiceMode = kVoiceLoop;
    // A loop of 500 at 1000 in a sample of 4000 ends the voice at 1500. The sum is formed in 32
    // bits so that it cannot wrap, and a loop reaching past the sample leaves the end at the
    // sample's length.
    if (uint32_t(info.loopStart) + info.loopLength <= info.length) ch.sampleEnd = uint16_t(info.loopStart + info.loopLength);
  }
}

void playCell(ChannelState& ch, const Cell& cell) {
  // Taken before the sample can replace the volume, because the volume ramp starts from the old
  // level.
  ch.previousVolume = ch.volume;
  // Sample numbers beyond the 31 records name nothing and are ignored.
  if (cell.sample != 0 && cell.sample <= kSampleCount) setUpSample(ch, cell.sample);
  if (cell.period != 0) {
    // The cell's period only picks a note column; the pitch comes from the row of the finetune, so
    // the sample has to be set up first.
    ch.targetPeriod = PeriodTable[ch.finetune][noteColumn(cell.period)];
    if (cell.command == effect::tonePortamento || cell.command == effect::tonePortamentoVolumeSlide) {
      // The note is only the goal of the slide.
    } else if (isExtended(cell.command, cell.param, effect::noteDelay)) {
      ch.restart = RestartKind::none;
    } else {
      ch.restart = RestartKind::noteStart;
      ch.vibratoPosition = 0;
      ch.period = ch.targetPeriod;
      ch.frequency = frequencyFor(ch.period);
    }
  }
  ch.arpeggioStep = 0;
  ch.command = cell.command;
  ch.param = cell.param;
  // From 7 on the row drops any vibrato or arpeggio offset left from earlier ticks.
  if (cell.command >= effect::tremolo && !isExtended(cell.command, cell.param, effect::noteCut) &&
      !isExtended(cell.command, cell.param, effect::noteDelay)) {
    ch.frequency = frequencyFor(ch.period);
  }
}

void rowTick() {
  song.tickCounter = song.speed;
  if (song.row >= kRowsPerPattern) loadPattern();
  const uint8_t* data = patternBytes();
  uint32_t rowBytes = uint32_t(channelCount) * kCellBytes;
  song.playingRow = song.row;
  song.ticksIntoRow = 0;
  for (uint16_t k = 0; k < channelCount; ++k) {
    uint32_t at = song.rowPointer + kCellBytes * k;
    static constexpr uint8_t kEmpty[kCellBytes] = {};
    // With no pattern data, or for a cell past its end, the channel reads an empty cell: no
    // sample, no note, command 0.
    const uint8_t* bytes = data && at + kCellBytes <= patternDataSize() ? data + at : kEmpty;
    ChannelState& ch = channels[k];
    playCell(ch, decodeCell(bytes));
    rowEffect(ch, k);
    ch.rowTick = 0;
  }
  // Row and pointer move together, and a row past the last one makes the next row tick load a
  // pattern.
  ++song.row;
  song.rowPointer += rowBytes;
}

void effectTick() {
  ++song.ticksIntoRow;
  for (uint16_t k = 0; k < channelCount; ++k) {
    ChannelState& ch = channels[k];
    ch.previousVolume = ch.volume;
    ++ch.rowTick;
    ch.arpeggioStep = uint8_t((ch.arpeggioStep + 1) % 3);
    // Only command 0 with parameter 0 is idle; command 0 with a parameter still goes to
    // tickEffect. The counters above advance either way.
    if (ch.command == 0 && ch.param == 0) continue;
    tickEffect(ch, k);
  }
}

}  // namespace

// At speed 6 a row tick is followed by five effect ticks. A counter already at 0 would wrap to
// 65535, so resetSongPosition has to follow clearSequencer before the first tick.
void runTick() {
  ++song.ticksPlayed;
  if (--song.tickCounter == 0) {
    rowTick();
  } else {
    effectTick();
  }
}

void clearSequencer() {
  channels = {};
  song = {};
}

/*
 * Renders a module to 16-bit stereo by imitating a timer-driven replay and the card voices it
 * controls. renderPreview alternates one interrupt() with as many mix() calls as there are output
 * samples before the next interrupt. An interrupt adds to a 32-bit accumulator, and each overflow
 * is a music tick that updates the Channel states from the pattern or the running effects. Four
 * and five interrupts later, rampDown and updateVoices carry those states over to the CardVoices,
 * which mix reads and advances. writeWav then wraps the finished frames in a file.
 */
#include "tools/music/preview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "tools/music/timeline.h"

namespace music {
namespace {

constexpr double CardFrameRate = 617400.0 / 20;
// The ramp moves 63 volume units per card frame; scaling to the output rate keeps its duration
// independent of PreviewRate.
constexpr double RampUnitsPerSample = 63.0 * CardFrameRate / PreviewRate;  // ramp rate 0x3F
constexpr int DefaultTicksPerSecond = 50;
constexpr int TempoThreshold = 32;
constexpr int LoopMode = 8;
constexpr uint16_t MinPeriod = 113, MaxPeriod = 856;

constexpr std::array<uint16_t, 64> VolumeTable = {
    0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0, 0xB700, 0xB930, 0xBB50, 0xBD90, 0xBFB0,
    0xC0D0, 0xC1E0, 0xC300, 0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0, 0xC9E0, 0xCAF0, 0xCBC0, 0xCCE0,
    0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150, 0xD1A0, 0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480,
    0xD4E0, 0xD550, 0xD5C0, 0xD630, 0xD6A0, 0xD720, 0xD790, 0xD810, 0xD890, 0xD900, 0xD990, 0xD9D0, 0xDA50,
    0xDAD0, 0xDB20, 0xDBB0, 0xDBF0, 0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80};
// The left side uses the entry at pan, the right the one at 15 - pan, so pan 0 is fully left.
constexpr std::array<double, 16> PanGain = {1.000, .937, .875, .812, .750, .718, .624, .562,
                                            .500,  .422, .359, .281, .203, .140, .062, 0};
constexpr std::array<uint8_t, 32> VibratoTable = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                                  225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                                  212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

// What the next updateVoices must do: Swap changes the sample without a new note, NoteStart starts
// it from the beginning or from the channel's start offset.
enum class Restart { None, Swap, NoteStart };

// The result is a step in 1/1024 sample bytes per card frame. Period 428 gives 3579364 / 428 =
// 8363, then 836300 / 3030 rounded to 276, about 8320 bytes a second. Periods below 108, zero
// included, give 0, which holds the voice still.
uint16_t frequencyFor(int period) {
  if (period < 108) return 0;
  period = std::min(period, 908);
  const uint32_t t = (3579364u / period) * 100u;
  return static_cast<uint16_t>(t / 3030 + (t % 3030 >= 1515 ? 1 : 0));
}

// Finds the highest note whose period is not below the given one, so a period between two notes
// goes to the lower-pitched: 425 gives note 12 (428).
int noteLookup(int period) {
  for (int n = NoteCount - 1; n >= 0; --n)
    if (periodOfNote(n) >= period) return n;
  return 0;
}

// The 12-bit volume is logarithmic: the top four bits are an exponent, the low eight a fraction.
// 0xDF8 gives (1 + 248/256) × 2^-3, about 0.246. Even the lowest table entry is not quite silent.
double gainOf(double v12) {
  const int v = std::clamp(static_cast<int>(v12), 0, 4095);
  return (1.0 + (v & 0xFF) / 256.0) * std::ldexp(1.0, (v >> 8) - 16);
}

// The replay's side of a channel. Changes to its sample, position, volume and frequency are not
// heard until updateVoices copies them; a nonzero startOffset is a pending request that
// updateVoices clears.
struct Channel {
  int sample = 0, previousSample = 0;
  int period = 0, targetPeriod = 0, frequency = 0;
  int volume = 0, previousVolume = 0;
  int command = 0, param = 0;
  int vibratoPosition = 0, vibratoDepth = 0, vibratoSpeed = 0, portaSpeed = 0;
  int rowTick = 0, arpeggioStep = 0;
  std::array<int, 3> arpeggioPeriods{};
  Restart restart = Restart::None;
  int startOffset = 0, sampleEnd = 0, loopStart = 0;
  bool loops = false;
};

// What is sounding now. position is in sample bytes with a fraction, and volumes are 12-bit table
// values.
struct CardVoice {
  bool running = false;
  int sample = 0;
  double position = 0;
  int loopStart = 0, end = 0;
  bool loops = false;
  double frequency = 0;
  double volume = VolumeTable[0] >> 4, rampTarget = VolumeTable[0] >> 4;
  int pan = 7;
};

class Replay {
 public:
  // The module is kept by reference and must outlive the Replay. Its channel count must be 4, 6 or
  // 8, as the pan tables have no more entries.
  explicit Replay(const Module& m) : m_(m), channels_(m.channels), voices_(m.channels) {
    static const int pans4[] = {4, 12, 12, 4}, pans6[] = {6, 6, 9, 9, 9, 6}, pans8[] = {6, 6, 9, 9, 9, 9, 6, 6};
    const int* pans = m.channels == 4 ? pans4 : m.channels == 6 ? pans6 : pans8;
    for (int i = 0; i < m.channels; ++i) voices_[i].pan = pans[i];
    masterVolume_ = m.channels == 4 ? 64 : m.channels == 6 ? 48 : 32;
  }

  // One timer interrupt's music work.
  void interrupt() {
    ++tickPhase_;
    // Unsigned wrap-around marks a tick. At 50 ticks a second the increment is about a twentieth
    // of 2^32, so a tick comes about every 20 interrupts. Even the fastest tempo, 102 ticks a
    // second, leaves more than five interrupts between ticks, so the work at phases 4 and 5 is not
    // skipped.
    const uint32_t before = accumulator_;
    accumulator_ += increment_;
    if (accumulator_ < before) {
      tickPhase_ = 0;
      runTick();
    } else if (tickPhase_ == 4) {
      rampDown();
    } else if (tickPhase_ == 5) {
      updateVoices();
    }
  }

  void mix(double& left, double& right, unsigned heard) {
    left = right = 0;
    for (size_t k = 0; k < voices_.size(); ++k) {
      CardVoice& v = voices_[k];
      if (v.volume != v.rampTarget) {
        v.volume = v.volume < v.rampTarget ? std::min(v.rampTarget, v.volume + RampUnitsPerSample)
                                           : std::max(v.rampTarget, v.volume - RampUnitsPerSample);
      }
      if (!v.running || v.sample == 0) continue;
      // A muted voice still advances, so muting changes only what is heard, not where the voice
      // stands.
      const bool muted = !(heard & (1u << k));
      const std::vector<int8_t>& data = m_.samples[v.sample - 1].data;
      const size_t i = static_cast<size_t>(v.position);
      if (i >= data.size()) { v.running = false; continue; }
      const double f = v.position - static_cast<double>(i);
      // Interpolates linearly towards the next byte; the last byte of the data is its own
      // neighbour.
      const double s0 = data[i], s1 = i + 1 < data.size() ? data[i + 1] : data.back();
      const double s = (s0 + (s1 - s0) * f) / 128.0 * gainOf(v.volume);
      if (!muted) {
        left += s * PanGain[v.pan];
        right += s * PanGain[15 - v.pan];
      }
      v.position += v.frequency / 1024.0 * CardFrameRate / PreviewRate;
      if (v.position > v.end) {
        // A high frequency can step over a short loop more than once, hence the while. The test
        // that end lies past loopStart keeps it from running forever.
        if (v.loops && v.end > v.loopStart) {
          while (v.position > v.end) v.position -= v.end - v.loopStart;
        } else {
          v.running = false;
        }
      }
    }
  }

 private:
  // Applies the master volume with rounding and stays within the 64 table entries: with 8
  // channels, volume 63 becomes (63 × 32 + 32) >> 6 = 32.
  int scaled(int volume) const { return std::min(63, (volume * masterVolume_ + 32) >> 6); }

  int limitPeriod(int p) const { return std::clamp(p, static_cast<int>(MinPeriod), static_cast<int>(MaxPeriod)); }

  void runTick() {
    // At speed 6 each row has one row tick and five effect ticks.
    if (--tickCounter_ == 0) rowTick();
    else effectTick();
  }

  void rowTick() {
    tickCounter_ = speed_;
    if (row_ >= RowsPerPattern) {
      // Past the song's end, or after a jump beyond it, play goes on at the restart position, or
      // at 0 when that is 120 or more. The second test catches a restart that itself lies outside
      // the song.
      if (orderPosition_ >= static_cast<int>(m_.orders.size())) orderPosition_ = m_.restart < 120 ? m_.restart : 0;
      if (orderPosition_ >= static_cast<int>(m_.orders.size())) orderPosition_ = 0;
      pattern_ = m_.orders[orderPosition_];
      row_ = breakRow_;
      breakRow_ = 0;
      ++orderPosition_;
    }
    for (int k = 0; k < m_.channels; ++k) {
      Channel& c = channels_[k];
      const Cell& cell = m_.cell(pattern_, row_, k);
      c.previousVolume = c.volume;
      const int sub = cell.param >> 4;
      // A sample number the module doesn't have is ignored and the channel keeps its sample.
      // previousSample changes only here, so naming the same sample again leaves both equal and
      // the voice plays on.
      if (cell.sample != 0 && cell.sample <= static_cast<int>(m_.samples.size())) {
        const Sample& s = m_.samples[cell.sample - 1];
        c.previousSample = c.sample;
        c.sample = cell.sample;
        c.volume = std::min<int>(63, s.volume);
        c.restart = Restart::Swap;
        c.sampleEnd = static_cast<int>(s.data.size());
        c.loops = s.loopLength > 2;
        c.loopStart = static_cast<int>(s.loopStart);
        if (c.loops) c.sampleEnd = static_cast<int>(s.loopStart + s.loopLength);
      }
      if (cell.period != 0) {
        // The target is set for every note, even when it does not start now: slides move towards
        // it, and a delayed note takes its period from it later.
        c.targetPeriod = periodOfNote(noteLookup(std::min<int>(cell.period, MaxPeriod)));
        const bool slides = cell.command == 3 || cell.command == 5;  // the note is only the goal
        if (slides) {
          // nothing more
        } else if (cell.command == 0xE && sub == 0xD) {
          c.restart = Restart::None;
        } else {
          c.restart = Restart::NoteStart;
          c.vibratoPosition = 0;
          c.period = c.targetPeriod;
          c.frequency = frequencyFor(c.period);
        }
      }
      c.arpeggioStep = 0;
      c.command = cell.command;
      c.param = cell.param;
      // Arpeggio and vibrato alter only the frequency, so these commands first bring it back to
      // the channel's period.
      if (c.command >= 7 && !(c.command == 0xE && (sub == 0xC || sub == 0xD))) c.frequency = frequencyFor(c.period);
      rowEffect(c);
      c.rowTick = 0;
    }
    ++row_;
  }

  void rowEffect(Channel& c) {
    const int x = c.param >> 4, y = c.param & 0x0F;
    switch (c.command) {
      case 0x0: {
        // Param 0x37 at period 428 gives notes 12, 15 and 19: periods 428, 360 and 285. effectTick
        // cycles through them; notes above 35 are held at 35.
        const int n = noteLookup(std::min(c.period, static_cast<int>(MaxPeriod)));
        c.arpeggioPeriods = {periodOfNote(n), periodOfNote(std::min(35, n + x)), periodOfNote(std::min(35, n + y))};
        break;
      }
      case 0x3:
        // A zero param repeats the last slide speed.
        if (c.param) c.portaSpeed = c.param;
        c.param = c.portaSpeed;
        break;
      case 0x4:
        if (y) c.vibratoDepth = y;
        // The speed is kept in the high nibble so that the sum is a full param again: after 0x46,
        // a param of 0x03 runs as 0x43.
        if (x) c.vibratoSpeed = x * 16;
        c.param = c.vibratoSpeed + c.vibratoDepth;
        break;
      case 0x9:
        c.startOffset = c.param * 256;
        // An offset at or past the end is pulled back to the last byte that plays.
        if (c.startOffset >= c.sampleEnd) c.startOffset = std::max(0, c.sampleEnd - 1);
        break;
      // The ++row_ that ends rowTick then reaches 64, so the next row tick loads the order set
      // here.
      case 0xB: row_ = RowsPerPattern - 1; orderPosition_ = c.param; break;
      case 0xC: c.volume = std::min(63, c.param); break;
      case 0xD: {
        // The row is written in decimal digits: 0x32 means row 32, not 50.
        const int p = std::min(c.param, 0x63);
        row_ = RowsPerPattern - 1;
        breakRow_ = std::min(RowsPerPattern - 1, (p >> 4) * 10 + (p & 0x0F));
        break;
      }
      case 0xE:
        if (x == 0x1) c.period = limitPeriod(c.period - y);
        else if (x == 0x2) c.period = limitPeriod(c.period + y);
        else if (x == 0xA) c.volume = std::min(63, c.volume + y);
        else if (x == 0xB) c.volume = std::max(0, c.volume - y);
        break;
      case 0xF:
        if (c.param == 0) break;
        // Params below 32 set the ticks per row and restart the count; the others set the tempo,
        // where 125 gives 2 × 125 / 5 = 50 ticks a second, the default.
        if (c.param < TempoThreshold) {
          speed_ = c.param;
          tickCounter_ = c.param;
        } else {
          increment_ = static_cast<uint32_t>((static_cast<uint64_t>(2 * c.param / 5) << 32) / 1000);
        }
        break;
      default: break;
    }
  }

  void volumeSlide(Channel& c, int delta) { c.volume = std::clamp(c.volume + delta, 0, 63); }

  void slideToTarget(Channel& c, int speed) {
    if (c.period < c.targetPeriod) c.period = std::min(c.targetPeriod, c.period + speed);
    else if (c.period > c.targetPeriod) c.period = std::max(c.targetPeriod, c.period - speed);
    c.frequency = frequencyFor(c.period);
  }

  void vibrato(Channel& c, int speed, int depth) {
    // The position circles through 256 steps: bits 2 to 6 pick the table entry and bit 7 the sign.
    // Speed 4 adds 16 a tick, a full swing in 16 ticks. The period itself stays unchanged, so the
    // swing does not build up.
    c.vibratoPosition = (c.vibratoPosition + 4 * speed) & 0xFF;
    int delta = (VibratoTable[(c.vibratoPosition >> 2) & 31] * depth) >> 7;
    if (!(c.vibratoPosition & 0x80)) delta = -delta;
    c.frequency = frequencyFor(limitPeriod(c.period + delta));
  }

  void effectTick() {
    for (int k = 0; k < m_.channels; ++k) {
      Channel& c = channels_[k];
      c.previousVolume = c.volume;
      ++c.rowTick;
      c.arpeggioStep = (c.arpeggioStep + 1) % 3;
      if (c.command == 0 && c.param == 0) continue;
      const int x = c.param >> 4, y = c.param & 0x0F;
      switch (c.command) {
        case 0x0: c.frequency = frequencyFor(c.arpeggioPeriods[c.arpeggioStep]); break;
        case 0x1: c.period = limitPeriod(c.period - c.param); c.frequency = frequencyFor(c.period); break;
        case 0x2: c.period = limitPeriod(c.period + c.param); c.frequency = frequencyFor(c.period); break;
        case 0x3: slideToTarget(c, c.param); break;
        case 0x4: vibrato(c, x, y); break;
        case 0x5: volumeSlide(c, x - y); slideToTarget(c, c.portaSpeed); break;
        case 0x6: volumeSlide(c, x - y); vibrato(c, c.vibratoSpeed / 16, c.vibratoDepth); break;
        case 0xA: volumeSlide(c, x ? x : -y); break;
        // Pan goes straight to the voice without waiting for updateVoices. Command 9 resets
        // rowTick, so the note restarts every y ticks; C stops the voice's movement through a zero
        // period; D starts the note held back by rowTick.
        case 0xE:
          if (x == 0x8) voices_[k].pan = y;
          else if (x == 0x9 && y && c.rowTick == y) { c.rowTick = 0; c.restart = Restart::NoteStart; }
          else if (x == 0xC && y && c.rowTick == y) { c.period = 0; c.frequency = 0; }
          else if (x == 0xD && y && c.rowTick == y) {
            c.restart = Restart::NoteStart;
            c.vibratoPosition = 0;
            c.period = c.targetPeriod;
            c.frequency = frequencyFor(c.period);
          }
          break;
        default: break;
      }
    }
  }

  // These are the cases in which updateVoices moves the play position; the two must stay in step.
  bool moves(const Channel& c) const {
    return c.restart == Restart::NoteStart || (c.restart == Restart::Swap && c.sample != c.previousSample) ||
           (c.restart == Restart::None && c.startOffset != 0);
  }

  // Runs one interrupt ahead of updateVoices so that the level is already falling when the
  // position jumps, which softens the click. Zeroing previousVolume makes the update ramp up from
  // the bottom.
  void rampDown() {
    for (int k = 0; k < m_.channels; ++k) {
      Channel& c = channels_[k];
      if (!moves(c)) continue;
      c.previousVolume = 0;
      voices_[k].rampTarget = VolumeTable[0] >> 4;
    }
  }

  void updateVoices() {
    for (int k = 0; k < m_.channels; ++k) {
      Channel& c = channels_[k];
      CardVoice& v = voices_[k];
      if (c.restart == Restart::NoteStart || (c.restart == Restart::Swap && c.sample != c.previousSample)) {
        // A new sample without a note continues at the old position, limited to the new sample's
        // last playable byte.
        if (c.restart == Restart::Swap && c.startOffset == 0)  // carry on from the old position
          c.startOffset = std::min(static_cast<int>(v.position), std::max(0, c.sampleEnd - 1));
        v.sample = c.sample;
        v.position = c.startOffset;
        v.end = c.sampleEnd;
        v.loopStart = c.loopStart;
        v.loops = c.loops;
        v.running = c.sample != 0;
      } else if (c.restart == Restart::None && c.startOffset != 0) {
        v.position = c.startOffset;
      }
      const int a = VolumeTable[scaled(c.previousVolume)] >> 4, b = VolumeTable[scaled(c.volume)] >> 4;
      // Levels that agree in their upper eight bits are set at once; larger changes ramp.
      if ((a >> 4) == (b >> 4)) v.volume = v.rampTarget = b;
      else v.rampTarget = b;
      v.frequency = c.frequency;
      // The request is used up; left standing, it would restart the voice on every tick.
      c.restart = Restart::None;
      c.startOffset = 0;
    }
  }

  const Module& m_;
  std::vector<Channel> channels_;
  std::vector<CardVoice> voices_;
  int masterVolume_ = 64;
  uint32_t increment_ = static_cast<uint32_t>((static_cast<uint64_t>(DefaultTicksPerSecond) << 32) / 1000);
  uint32_t accumulator_ = 0;
  // Starting past 5 keeps the voice steps from running before the first tick. A counter of 1 and a
  // row of 64 below make that tick load the first order.
  int tickPhase_ = 20;
  int speed_ = 6, tickCounter_ = 1, row_ = RowsPerPattern, orderPosition_ = 0, breakRow_ = 0, pattern_ = 0;
};

}  // namespace

PreviewResult renderPreview(const Module& module, double seconds, unsigned heardChannels) {
  PreviewResult result;
  Replay replay(module);
  const long total = static_cast<long>(seconds * PreviewRate);
  result.frames.reserve(2 * total);
  long produced = 0;
  for (long interrupt = 0; produced < total; ++interrupt) {
    replay.interrupt();
    // Each boundary is computed from the interrupt count instead of adding up steps, so rounding
    // does not drift.
    const long until = std::min(total, static_cast<long>(std::floor((interrupt + 1) * PreviewRate / InterruptRate)));
    for (; produced < until; ++produced) {
      double left, right;
      replay.mix(left, right, heardChannels);
      for (double s : {left, right}) {
        // The peak is taken before clamping, so a value above 1 shows by how much the mix is too
        // loud. Left and right count separately as clipped samples.
        result.peak = std::max(result.peak, std::abs(s));
        if (std::abs(s) > 1.0) ++result.clippedSamples;
        result.frames.push_back(static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767)));
      }
    }
  }
  return result;
}

// frames holds left and right alternately. The header describes 16-bit stereo PCM, four bytes a
// frame, so a rate of 44100 gives 176400 bytes a second. Shifting the bytes out keeps them
// little-endian on any host.
void writeWav(const std::string& path, const std::vector<int16_t>& frames, int rate) {
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
  const uint32_t bytes = static_cast<uint32_t>(frames.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(36 + bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(2);
  put32(static_cast<uint32_t>(rate));
  put32(static_cast<uint32_t>(rate * 4));
  put16(4);
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(bytes);
  for (int16_t s : frames) put16(static_cast<uint16_t>(s));
  writeFileBytes(path, out);
}

}  // namespace music

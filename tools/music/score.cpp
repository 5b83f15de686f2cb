/*
 * Turns a parsed score into a tracker module. Each instrument is synthesised into the sample slot
 * of the same index, phrase references are expanded into cells channel by channel, and each song
 * position then gets its own copy of a pattern for the pans, tempo, speed, cues and break. Copies
 * that end up equal are stored once, and the order list refers to them by index. Faults found on
 * the way are thrown through `fail` with the place in the score text.
 */
#include "tools/music/score.h"

#include <algorithm>
#include <map>
#include <regex>
#include <stdexcept>

#include "tools/music/score_text.h"

namespace music {
namespace {

using text::ChannelLine;
using text::PatternDef;
using text::Step;
using text::SongEntry;
using text::Where;
using text::fail;

constexpr int MaxVolume = 64;
constexpr uint8_t CmdVolume = 0xC, CmdBreak = 0xD, CmdExtended = 0xE, CmdSpeed = 0xF, CmdCue = 0x8;
constexpr uint8_t ExtPan = 0x80;

class Builder {
 public:
  explicit Builder(const text::ScoreText& t) : t_(t) {}

  // Sets the channel count before `buildSong`, because the cell index `row * channels + ch`
  // depends on it. Samples are pushed in instrument order, which `cellOf` relies on when it writes
  // index + 1. The result is moved out, so a Builder serves for one run.
  Score run() {
    score_.module.title = t_.title;
    score_.module.channels = t_.channels;
    score_.instruments = t_.instruments;
    for (const InstrumentSpec& spec : t_.instruments) score_.module.samples.push_back(synthesise(spec));
    buildSong();
    return std::move(score_);
  }

 private:
  // Takes the step by value because `swap` may replace its instrument; -1 in `volume` or `swap`
  // means not given. With nativeNote 12, rootPitch 60, pitch 64 and transpose -2 the note is 12 +
  // 64 - 2 - 60 = 14. A native step ignores both pitch and transposition.
  Cell cellOf(Step step, int transpose, int volume, int swap, const Where& w) const {
    Cell c;
    if (swap >= 0 && !step.namedInstrument) step.instrument = swap;
    if (step.hasNote) {
      const InstrumentSpec& spec = t_.instruments.at(step.instrument);
      const int note = step.native ? spec.nativeNote : spec.nativeNote + step.pitch + transpose - spec.rootPitch;
      if (note < 0 || note >= NoteCount)
        fail(w, "pitch out of the tracker's range for " + spec.name + " (" + std::to_string(step.pitch + transpose) + ")");
      c.sample = static_cast<uint8_t>(step.instrument + 1);
      c.period = periodOfNote(note);
      // Integer steps round down: volume 48 at 30 percent gives 14, and `@40` makes that 14 * 40 /
      // 64 = 8. A cell holds one effect, so the level is written only if the step has none of its
      // own.
      int level = spec.volume * step.volumePercent / 100;
      if (volume >= 0) level = level * volume / MaxVolume;
      if ((step.volumePercent != 100 || volume >= 0) && !step.hasEffect) {
        c.command = CmdVolume;
        c.param = static_cast<uint8_t>(level);
      }
    }
    if (step.hasEffect) {
      c.command = step.command;
      c.param = step.param;
      // A volume written in the phrase follows the reference too: C20 (32) under `@32` becomes 16,
      // and the C00 of a silence stays 0.
      if (c.command == CmdVolume && volume >= 0) c.param = static_cast<uint8_t>(c.param * volume / MaxVolume);
    }
    return c;
  }

  // Appends the cells of each reference in turn. The suffixes must come in the order transpose,
  // volume, instrument, repeat, as in `theme+5@40%bass*2`, which for a phrase of 8 steps gives 16
  // cells.
  std::vector<Cell> expandLine(const ChannelLine& line) const {
    static const std::regex ref(R"(^([A-Za-z_]\w*)([+-]\d+)?(@\d+)?(%[A-Za-z_]\w*)?(\*\d+)?$)");
    static const std::regex rest(R"(^~(\d+)$)");
    std::vector<Cell> cells;
    for (const std::string& r : line.refs) {
      std::smatch m;
      if (std::regex_match(r, m, rest)) {
        cells.resize(cells.size() + std::stoi(m[1]));
        continue;
      }
      if (!std::regex_match(r, m, ref)) fail(line.where, "bad phrase reference '" + r + "'");
      auto it = t_.phrases.find(m[1]);
      if (it == t_.phrases.end()) fail(line.where, "unknown phrase " + m[1].str());
      const int transpose = m[2].matched ? std::stoi(m[2]) : 0;
      const int volume = m[3].matched ? std::stoi(m[3].str().substr(1)) : -1;
      const int swap = m[4].matched ? t_.instrumentOf(m[4].str().substr(1), line.where) : -1;
      const int repeat = m[5].matched ? std::stoi(m[5].str().substr(1)) : 1;
      if (volume > MaxVolume) fail(line.where, "volume above 64");
      for (int k = 0; k < repeat; ++k)
        for (const Step& s : it->second.steps) cells.push_back(cellOf(s, transpose, volume, swap, line.where));
    }
    return cells;
  }

  // The echo of a channel: its notes `delay` rows later, quieter; slides and vibrato carry over.
  Cell echoOf(const Cell& c, int volume) const {
    // A note without a volume command gets one from its instrument, 48 * 20 / 64 = 15 for an echo
    // at 20, and gives up any other effect for it. On rows without a note, cues, jumps, breaks and
    // speed changes are dropped, as they steer the whole song and would act a second time.
    Cell e = c;
    if (c.command == CmdVolume) {
      e.param = static_cast<uint8_t>(c.param * volume / MaxVolume);
    } else if (c.period != 0) {
      const int base = c.sample ? t_.instruments.at(c.sample - 1).volume : MaxVolume;
      e.command = CmdVolume;
      e.param = static_cast<uint8_t>(base * volume / MaxVolume);
    } else if (c.command == CmdCue || c.command == 0xB || c.command == CmdBreak || c.command == CmdSpeed) {
      e.command = 0;
      e.param = 0;
    }
    return e;
  }

  // Works in two passes, so that an echo can name a channel that comes after its own. Lines are
  // padded to the full pattern height, which lets the final copy treat them alike.
  Pattern buildPattern(const PatternDef& def) const {
    Pattern p = score_.module.emptyPattern();
    const int channels = score_.module.channels;
    std::map<int, std::vector<Cell>> lines;
    for (const auto& [ch, line] : def.channels) {
      if (line.echoSource) continue;
      std::vector<Cell> cells = expandLine(line);
      if (static_cast<int>(cells.size()) > def.rows)
        fail(line.where, "channel " + t_.channelNames[ch] + " has " + std::to_string(cells.size()) + " rows, more than " +
                             std::to_string(def.rows));
      cells.resize(RowsPerPattern);
      lines[ch] = cells;
    }
    for (const auto& [ch, line] : def.channels) {
      if (!line.echoSource) continue;
      const int source = t_.channelOf(*line.echoSource, line.where);
      if (!lines.count(source)) fail(line.where, "echo of an empty channel");
      std::vector<Cell> cells(RowsPerPattern);
      // Stops at the pattern's last used row, so the tail of an echo is cut and does not run into
      // the next pattern: with 64 rows and a delay of 3, source rows 0 to 60 are heard again.
      for (int row = 0; row + line.echoDelay < def.rows; ++row)
        cells[row + line.echoDelay] = echoOf(lines[source][row], line.echoVolume);
      lines[ch] = cells;
    }
    for (const auto& [ch, cells] : lines)
      for (int row = 0; row < RowsPerPattern; ++row) p.cells[row * channels + ch] = cells[row];
    return p;
  }

  enum class Search { FromFirst, FromLast };

  // Puts an effect into the first free effect slot of a row. Cues search from the last channel
  // and the song's own commands from the first, so that they rarely compete for a slot.
  void placeEffect(Pattern& p, int row, uint8_t command, uint8_t param, Search from, const Where& w,
                   const std::string& what) const {
    const int channels = score_.module.channels;
    for (int i = 0; i < channels; ++i) {
      const int ch = from == Search::FromLast ? channels - 1 - i : i;
      Cell& c = p.cells[row * channels + ch];
      // Only the effect is filled in; a note already in the cell stays.
      if (!c.hasEffect()) {
        c.command = command;
        c.param = param;
        return;
      }
    }
    fail(w, "no free effect slot for " + what + " on row " + std::to_string(row));
  }

  // Builds each pattern once and changes only copies, because two positions playing the same
  // pattern may differ in tempo or cues.
  void buildSong() {
    Module& module = score_.module;
    std::map<std::string, Pattern> built;
    for (const auto& [name, def] : t_.patterns) built[name] = buildPattern(def);
    for (size_t i = 0; i < t_.song.size(); ++i) {
      const SongEntry& entry = t_.song[i];
      auto it = built.find(entry.pattern);
      if (it == built.end()) fail(entry.where, "unknown pattern " + entry.pattern);
      const PatternDef& def = t_.patterns.at(entry.pattern);
      Pattern p = it->second;
      const int channels = module.channels;
      if (i == 0) {  // each pan goes on the channel's first row with a free effect slot
        // Pans are placed before the other commands, since a pan must sit on its own channel while
        // tempo, speed and cues can use any. Pan 7 becomes E87.
        for (const auto& [ch, pan] : t_.pans) {
          int row = 0;
          while (row < def.rows && p.cells[row * channels + ch].hasEffect()) ++row;
          if (row == def.rows) fail(entry.where, "no room for the pan of channel " + t_.channelNames[ch]);
          Cell& c = p.cells[row * channels + ch];
          c.command = CmdExtended;
          c.param = static_cast<uint8_t>(ExtPan | pan);
        }
      }
      // Tempo and speed share command F and are told apart by value, 32 and up being a tempo; 0
      // here means that the entry sets none.
      if (entry.tempo) placeEffect(p, 0, CmdSpeed, static_cast<uint8_t>(entry.tempo), Search::FromFirst, entry.where, "the tempo");
      if (entry.speed) placeEffect(p, 0, CmdSpeed, static_cast<uint8_t>(entry.speed), Search::FromFirst, entry.where, "the speed");
      for (const auto& [cue, row] : entry.cues) {
        if (row < 0 || row >= def.rows) fail(entry.where, "cue row outside the pattern");
        if (cue < 1 || cue > 255) fail(entry.where, "cue out of range");
        placeEffect(p, row, CmdCue, static_cast<uint8_t>(cue), Search::FromLast, entry.where, "cue " + std::to_string(cue));
      }
      if (def.rows < RowsPerPattern) {
        placeEffect(p, def.rows - 1, CmdBreak, 0, Search::FromFirst, entry.where, "the pattern break");
        for (int row = def.rows; row < RowsPerPattern; ++row)
          for (int ch = 0; ch < channels; ++ch) p.cells[row * channels + ch] = Cell{};
      }
      auto same = std::find(module.patterns.begin(), module.patterns.end(), p);
      if (same == module.patterns.end()) {
        module.patterns.push_back(p);
        same = module.patterns.end() - 1;
      }
      module.orders.push_back(static_cast<uint8_t>(same - module.patterns.begin()));
    }
    // `readScore` rejects an empty song, so there is a last entry to name.
    if (module.orders.size() > OrderSlots) fail(t_.song.back().where, "song longer than 128 positions");
  }

  const text::ScoreText& t_;
  Score score_;
};

}  // namespace

// The Builder keeps only a reference to the parsed text, a temporary that lives until this full
// expression ends, after `run` has returned.
Score compileScore(const std::vector<ScoreSource>& sources) { return Builder(text::readScore(sources)).run(); }

}  // namespace music

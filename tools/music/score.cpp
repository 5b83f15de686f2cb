#include "tools/music/score.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace music {
namespace {

constexpr int MaxVolume = 64;
constexpr int SoftPercent = 30;  // volume of an `o` hit, in percent of the instrument's
constexpr uint8_t CmdVolume = 0xC, CmdBreak = 0xD, CmdExtended = 0xE, CmdSpeed = 0xF, CmdCue = 0x8;
constexpr uint8_t ExtPan = 0x80;
constexpr int TempoThreshold = 32;

struct Where {
  std::string file;
  int line = 0;
};

[[noreturn]] void fail(const Where& w, const std::string& what) {
  throw std::runtime_error(w.file + ":" + std::to_string(w.line) + ": " + what);
}

struct Step {
  int instrument = -1;  // index, -1 = none
  bool namedInstrument = false;  // `~name`: kept when a reference swaps the instrument
  bool hasNote = false;
  bool native = false;  // the instrument's own rate (drums): not transposed
  int pitch = 0;
  int volumePercent = 100;
  bool hasEffect = false;
  uint8_t command = 0, param = 0;
};

struct Phrase {
  std::vector<Step> steps;
  Where where;
};

struct ChannelLine {
  std::vector<std::string> refs;
  std::optional<std::string> echoSource;
  int echoDelay = 0, echoVolume = 0;
  Where where;
};

struct PatternDef {
  int rows = RowsPerPattern;
  std::map<int, ChannelLine> channels;
  Where where;
};

struct SongEntry {
  std::string pattern;
  std::vector<std::pair<int, int>> cues;  // value, row
  int tempo = 0, speed = 0;
  Where where;
};

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') { quoted = !quoted; continue; }
    if (!quoted && (c == ' ' || c == '\t')) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::map<std::string, std::string> keyValues(const std::vector<std::string>& words, size_t from, const Where& w) {
  std::map<std::string, std::string> kv;
  for (size_t i = from; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) fail(w, "expected key=value, got '" + words[i] + "'");
    kv[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return kv;
}

int toInt(const std::string& text, const Where& w) {
  try {
    size_t used = 0;
    const int v = std::stoi(text, &used, 10);
    if (used != text.size()) throw std::invalid_argument(text);
    return v;
  } catch (const std::exception&) {
    fail(w, "not a number: '" + text + "'");
  }
}

double toDouble(const std::string& text, const Where& w) {
  try {
    size_t used = 0;
    const double v = std::stod(text, &used);
    if (used != text.size()) throw std::invalid_argument(text);
    return v;
  } catch (const std::exception&) {
    fail(w, "not a number: '" + text + "'");
  }
}

int semitoneOf(char letter) {
  static const int offsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return (letter >= 'A' && letter <= 'G') ? offsets[letter - 'A'] : -1;
}

class Compiler {
 public:
  Score run(const std::vector<ScoreSource>& sources) {
    for (const ScoreSource& s : sources) readSource(s);
    if (channelNames_.empty()) fail({"score", 0}, "no channels line");
    if (song_.empty()) fail({"score", 0}, "no song");
    for (const InstrumentSpec& spec : score_.instruments) score_.module.samples.push_back(synthesise(spec));
    buildSong();
    return std::move(score_);
  }

 private:
  enum class Block { None, Phrase, Pattern, Song };

  void readSource(const ScoreSource& source) {
    std::istringstream in(source.text);
    std::string line;
    Where w{source.name, 0};
    while (std::getline(in, line)) {
      ++w.line;
      // A comment starts with '#' at the start of a line or after a blank ('#' also sharpens notes).
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line.erase(i);
          break;
        }
      const auto words = splitWords(line);
      if (words.empty()) continue;
      const bool indented = line[0] == ' ' || line[0] == '\t';
      if (indented) {
        continuation(words, w);
        continue;
      }
      block_ = Block::None;
      directive(words, w);
    }
  }

  void directive(const std::vector<std::string>& words, const Where& w) {
    const std::string& what = words[0];
    if (what == "module") {
      if (words.size() < 2) fail(w, "module needs a title");
      score_.module.title = words[1];
      const auto kv = keyValues(words, 2, w);
      if (kv.count("channels")) score_.module.channels = toInt(kv.at("channels"), w);
      signatureFor(score_.module.channels);
    } else if (what == "channels") {
      channelNames_.assign(words.begin() + 1, words.end());
      if (static_cast<int>(channelNames_.size()) != score_.module.channels)
        fail(w, "channels line names " + std::to_string(channelNames_.size()) + " channels");
    } else if (what == "pan") {
      for (const auto& [name, value] : keyValues(words, 1, w)) {
        const int p = toInt(value, w);
        if (p < 0 || p > 15) fail(w, "pan must be 0..15");
        pans_[channelIndex(name, w)] = p;
      }
    } else if (what == "instrument") {
      instrument(words, w);
    } else if (what == "phrase") {
      if (words.size() < 2) fail(w, "phrase needs a name");
      if (phrases_.count(words[1])) fail(w, "phrase " + words[1] + " defined twice");
      const auto kv = keyValues(words, 2, w);
      phraseInstrument_ = kv.count("inst") ? instrumentIndex(kv.at("inst"), w) : -1;
      phraseStep_ = kv.count("step") ? toInt(kv.at("step"), w) : 1;
      if (phraseStep_ < 1 || phraseStep_ > RowsPerPattern) fail(w, "bad step");
      current_ = words[1];
      phrases_[current_].where = w;
      block_ = Block::Phrase;
    } else if (what == "pattern") {
      if (words.size() < 2) fail(w, "pattern needs a name");
      if (patterns_.count(words[1])) fail(w, "pattern " + words[1] + " defined twice");
      const auto kv = keyValues(words, 2, w);
      PatternDef& p = patterns_[words[1]];
      p.where = w;
      if (kv.count("rows")) p.rows = toInt(kv.at("rows"), w);
      if (p.rows < 1 || p.rows > RowsPerPattern) fail(w, "rows must be 1..64");
      current_ = words[1];
      block_ = Block::Pattern;
    } else if (what == "song") {
      block_ = Block::Song;
    } else {
      fail(w, "unknown directive '" + what + "'");
    }
  }

  void continuation(const std::vector<std::string>& words, const Where& w) {
    switch (block_) {
      case Block::Phrase:
        for (const std::string& token : words) phraseToken(token, w);
        break;
      case Block::Pattern: patternLine(words, w); break;
      case Block::Song: songLine(words, w); break;
      case Block::None: fail(w, "indented line outside a phrase, pattern or song");
    }
  }

  void instrument(const std::vector<std::string>& words, const Where& w) {
    if (words.size() < 3) fail(w, "instrument NAME KIND ...");
    InstrumentSpec spec;
    spec.name = words[1];
    spec.kind = words[2];
    if (!isKnownKind(spec.kind)) fail(w, "unknown instrument kind " + spec.kind);
    if (instruments_.count(spec.name)) fail(w, "instrument " + spec.name + " defined twice");
    for (const auto& [key, value] : keyValues(words, 3, w)) {
      if (key == "note") {
        spec.nativeNote = parseNoteName(value);
        if (spec.nativeNote < 0) fail(w, "bad note " + value);
      } else if (key == "root") {
        spec.rootPitch = parsePitch(value);
        if (spec.rootPitch < 0) fail(w, "bad pitch " + value);
      } else if (key == "vol") {
        spec.volume = toInt(value, w);
        if (spec.volume < 0 || spec.volume > MaxVolume) fail(w, "vol must be 0..64");
      } else {
        spec.params[key] = toDouble(value, w);
      }
    }
    if (score_.instruments.size() >= SampleSlots) fail(w, "more than 31 instruments");
    instruments_[spec.name] = static_cast<int>(score_.instruments.size());
    score_.instruments.push_back(spec);
  }

  int instrumentIndex(const std::string& name, const Where& w) const {
    auto it = instruments_.find(name);
    if (it == instruments_.end()) fail(w, "unknown instrument " + name);
    return it->second;
  }

  int channelIndex(const std::string& name, const Where& w) const {
    auto it = std::find(channelNames_.begin(), channelNames_.end(), name);
    if (it == channelNames_.end()) fail(w, "unknown channel " + name);
    return static_cast<int>(it - channelNames_.begin());
  }

  void phraseToken(const std::string& token, const Where& w) {
    if (token == "|") return;
    static const std::regex repeated(R"(^(.+)\*(\d+)$)");
    std::smatch r;
    if (std::regex_match(token, r, repeated)) {  // `token*N`: the token N times
      const int times = std::stoi(r[2]);
      if (times < 1 || times > RowsPerPattern) fail(w, "bad repeat in '" + token + "'");
      for (int i = 0; i < times; ++i) phraseToken(r[1], w);
      return;
    }
    Phrase& phrase = phrases_[current_];
    if (token == ":") {  // the last effect again, on a row without a note
      auto last = std::find_if(phrase.steps.rbegin(), phrase.steps.rend(), [](const Step& s) { return s.hasEffect; });
      if (last == phrase.steps.rend()) fail(w, "':' without an earlier effect in the phrase");
      Step step;
      step.hasEffect = true;
      step.command = last->command;
      step.param = last->param;
      phrase.steps.push_back(step);
      for (int i = 1; i < phraseStep_; ++i) phrase.steps.push_back(Step{});
      return;
    }
    static const std::regex shape(R"(^([.\-^xo]|[A-G][#b]?-?\d)(~[A-Za-z_]\w*)?(/[0-9A-Fa-f]{3})?$)");
    std::smatch m;
    if (!std::regex_match(token, m, shape)) fail(w, "bad token '" + token + "'");
    Step step;
    step.instrument = m[2].matched ? instrumentIndex(m[2].str().substr(1), w) : phraseInstrument_;
    step.namedInstrument = m[2].matched;
    const std::string head = m[1];
    if (head == "^") {
      step.hasEffect = true;
      step.command = CmdVolume;
      step.param = 0;
    } else if (head == "x" || head == "o") {
      step.hasNote = step.native = true;
      if (head == "o") step.volumePercent = SoftPercent;
    } else if (head != "." && head != "-") {
      step.hasNote = true;
      step.pitch = parsePitch(head);
    }
    if (step.hasNote && step.instrument < 0) fail(w, "note without an instrument: " + token);
    if (m[3].matched) {
      const int value = std::stoi(m[3].str().substr(1), nullptr, 16);
      step.hasEffect = true;
      step.command = static_cast<uint8_t>(value >> 8);
      step.param = static_cast<uint8_t>(value & 0xFF);
    }
    phrase.steps.push_back(step);
    for (int i = 1; i < phraseStep_; ++i) phrase.steps.push_back(Step{});
  }

  void patternLine(const std::vector<std::string>& words, const Where& w) {
    std::string name = words[0];
    if (name.empty() || name.back() != ':') fail(w, "expected 'channel:' at the start of the line");
    name.pop_back();
    ChannelLine& line = patterns_[current_].channels[channelIndex(name, w)];
    line.where = w;
    if (words.size() >= 2 && words[1] == "echo") {
      if (words.size() != 5) fail(w, "echo SOURCE DELAY VOLUME");
      line.echoSource = words[2];
      channelIndex(words[2], w);
      line.echoDelay = toInt(words[3], w);
      line.echoVolume = toInt(words[4], w);
      return;
    }
    line.refs.insert(line.refs.end(), words.begin() + 1, words.end());
  }

  void songLine(const std::vector<std::string>& words, const Where& w) {
    SongEntry entry;
    entry.where = w;
    entry.pattern = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word.rfind("cue=", 0) == 0) {
        const size_t at = word.find('@');
        if (at == std::string::npos) fail(w, "cue=N@ROW");
        entry.cues.push_back({toInt(word.substr(4, at - 4), w), toInt(word.substr(at + 1), w)});
      } else if (word.rfind("tempo=", 0) == 0) {
        entry.tempo = toInt(word.substr(6), w);
        if (entry.tempo < TempoThreshold || entry.tempo > 255) fail(w, "tempo must be 32..255");
      } else if (word.rfind("speed=", 0) == 0) {
        entry.speed = toInt(word.substr(6), w);
        if (entry.speed < 1 || entry.speed >= TempoThreshold) fail(w, "speed must be 1..31");
      } else {
        fail(w, "unknown song attribute '" + word + "'");
      }
    }
    song_.push_back(entry);
  }

  // ---- Building ------------------------------------------------------------------------

  Cell cellOf(Step step, int transpose, int volume, int swap, const Where& w) const {
    Cell c;
    if (swap >= 0 && !step.namedInstrument) step.instrument = swap;
    if (step.hasNote) {
      const InstrumentSpec& spec = score_.instruments.at(step.instrument);
      const int note = step.native ? spec.nativeNote : spec.nativeNote + step.pitch + transpose - spec.rootPitch;
      if (note < 0 || note >= NoteCount)
        fail(w, "pitch out of the tracker's range for " + spec.name + " (" + std::to_string(step.pitch + transpose) + ")");
      c.sample = static_cast<uint8_t>(step.instrument + 1);
      c.period = periodOfNote(note);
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
      if (c.command == CmdVolume && volume >= 0) c.param = static_cast<uint8_t>(c.param * volume / MaxVolume);
    }
    return c;
  }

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
      auto it = phrases_.find(m[1]);
      if (it == phrases_.end()) fail(line.where, "unknown phrase " + m[1].str());
      const int transpose = m[2].matched ? std::stoi(m[2]) : 0;
      const int volume = m[3].matched ? std::stoi(m[3].str().substr(1)) : -1;
      const int swap = m[4].matched ? instrumentIndex(m[4].str().substr(1), line.where) : -1;
      const int repeat = m[5].matched ? std::stoi(m[5].str().substr(1)) : 1;
      if (volume > MaxVolume) fail(line.where, "volume above 64");
      for (int k = 0; k < repeat; ++k)
        for (const Step& s : it->second.steps) cells.push_back(cellOf(s, transpose, volume, swap, line.where));
    }
    return cells;
  }

  // The echo of a channel: its notes `delay` rows later, quieter; slides and vibrato carry over.
  Cell echoOf(const Cell& c, int volume) const {
    Cell e = c;
    if (c.command == CmdVolume) {
      e.param = static_cast<uint8_t>(c.param * volume / MaxVolume);
    } else if (c.period != 0) {
      const int base = c.sample ? score_.instruments.at(c.sample - 1).volume : MaxVolume;
      e.command = CmdVolume;
      e.param = static_cast<uint8_t>(base * volume / MaxVolume);
    } else if (c.command == CmdCue || c.command == 0xB || c.command == CmdBreak || c.command == CmdSpeed) {
      e.command = 0;
      e.param = 0;
    }
    return e;
  }

  Pattern buildPattern(const PatternDef& def) const {
    Pattern p = score_.module.emptyPattern();
    const int channels = score_.module.channels;
    std::map<int, std::vector<Cell>> lines;
    for (const auto& [ch, line] : def.channels) {
      if (line.echoSource) continue;
      std::vector<Cell> cells = expandLine(line);
      if (static_cast<int>(cells.size()) > def.rows)
        fail(line.where, "channel " + channelNames_[ch] + " has " + std::to_string(cells.size()) + " rows, more than " +
                             std::to_string(def.rows));
      cells.resize(RowsPerPattern);
      lines[ch] = cells;
    }
    for (const auto& [ch, line] : def.channels) {
      if (!line.echoSource) continue;
      const int source = channelIndex(*line.echoSource, line.where);
      if (!lines.count(source)) fail(line.where, "echo of an empty channel");
      std::vector<Cell> cells(RowsPerPattern);
      for (int row = 0; row + line.echoDelay < def.rows; ++row)
        cells[row + line.echoDelay] = echoOf(lines[source][row], line.echoVolume);
      lines[ch] = cells;
    }
    for (const auto& [ch, cells] : lines)
      for (int row = 0; row < RowsPerPattern; ++row) p.cells[row * channels + ch] = cells[row];
    return p;
  }

  // Puts an effect into the first free effect slot of a row, searching from the last channel.
  void placeEffect(Pattern& p, int row, uint8_t command, uint8_t param, const Where& w, const std::string& what) const {
    const int channels = score_.module.channels;
    for (int ch = channels - 1; ch >= 0; --ch) {
      Cell& c = p.cells[row * channels + ch];
      if (!c.hasEffect()) {
        c.command = command;
        c.param = param;
        return;
      }
    }
    fail(w, "no free effect slot for " + what + " on row " + std::to_string(row));
  }

  void buildSong() {
    Module& module = score_.module;
    std::map<std::string, Pattern> built;
    for (const auto& [name, def] : patterns_) built[name] = buildPattern(def);
    for (size_t i = 0; i < song_.size(); ++i) {
      const SongEntry& entry = song_[i];
      auto it = built.find(entry.pattern);
      if (it == built.end()) fail(entry.where, "unknown pattern " + entry.pattern);
      const PatternDef& def = patterns_.at(entry.pattern);
      Pattern p = it->second;
      const int channels = module.channels;
      if (i == 0) {  // each pan goes on the channel's first row with a free effect slot
        for (const auto& [ch, pan] : pans_) {
          int row = 0;
          while (row < def.rows && p.cells[row * channels + ch].hasEffect()) ++row;
          if (row == def.rows) fail(entry.where, "no room for the pan of channel " + channelNames_[ch]);
          Cell& c = p.cells[row * channels + ch];
          c.command = CmdExtended;
          c.param = static_cast<uint8_t>(ExtPan | pan);
        }
      }
      if (entry.tempo) placeEffect(p, 0, CmdSpeed, static_cast<uint8_t>(entry.tempo), entry.where, "the tempo");
      if (entry.speed) placeEffect(p, 0, CmdSpeed, static_cast<uint8_t>(entry.speed), entry.where, "the speed");
      for (const auto& [cue, row] : entry.cues) {
        if (row < 0 || row >= def.rows) fail(entry.where, "cue row outside the pattern");
        if (cue < 1 || cue > 255) fail(entry.where, "cue out of range");
        placeEffect(p, row, CmdCue, static_cast<uint8_t>(cue), entry.where, "cue " + std::to_string(cue));
      }
      if (def.rows < RowsPerPattern) {
        placeEffect(p, def.rows - 1, CmdBreak, 0, entry.where, "the pattern break");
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
    if (module.orders.size() > OrderSlots) fail(song_.back().where, "song longer than 128 positions");
  }

  Score score_;
  std::vector<std::string> channelNames_;
  std::map<int, int> pans_;
  std::map<std::string, int> instruments_;
  std::map<std::string, Phrase> phrases_;
  std::map<std::string, PatternDef> patterns_;
  std::vector<SongEntry> song_;
  Block block_ = Block::None;
  std::string current_;
  int phraseInstrument_ = -1;
  int phraseStep_ = 1;
};

}  // namespace

int parsePitch(const std::string& text) {
  static const std::regex shape(R"(^([A-G])([#b]?)(-?\d)$)");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return -1;
  int pitch = semitoneOf(m[1].str()[0]) + 12 * (std::stoi(m[3]) + 1);
  if (m[2] == "#") ++pitch;
  if (m[2] == "b") --pitch;
  return pitch;
}

int parseNoteName(const std::string& text) {
  static const std::regex shape(R"(^([A-G])([-#])([1-3])$)");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return -1;
  int note = semitoneOf(m[1].str()[0]) + 12 * (std::stoi(m[3]) - 1);
  if (m[2] == "#") ++note;
  return note < NoteCount ? note : -1;
}

Score compileScore(const std::vector<ScoreSource>& sources) { return Compiler().run(sources); }

}  // namespace music

/*
 * Reads the score format line by line into a ScoreText. An unindented line is a directive, which
 * may open a block, and indented lines are handed to the block last opened: phrase tokens, channel
 * lines or song positions. Channel and instrument names are looked up while reading, so they must
 * be declared before they are used; phrase and pattern names in references stay text and may be
 * defined later. The sources fill one shared result, and a fault ends the reading with an
 * exception naming file and line.
 */
#include "tools/music/score_text.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace music::text {
namespace {

constexpr int MaxVolume = 64;
constexpr int SoftPercent = 30;  // volume of an `o` hit, in percent of the instrument's
constexpr uint8_t CmdVolume = 0xC;
constexpr int TempoThreshold = 32;

// Quotes only switch blank-splitting off and on and are themselves dropped, so `"My Song"` is one
// word, and so is `a="b c"`, which gives `a=b c`. An empty pair of quotes yields no word.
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

// Splits at the first `=`, so later ones belong to the value, and an empty value is accepted. A
// key given twice keeps its last value. Callers that loop over the map get the keys sorted, not in
// the order written.
std::map<std::string, std::string> keyValues(const std::vector<std::string>& words, size_t from, const Where& w) {
  std::map<std::string, std::string> kv;
  for (size_t i = from; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) fail(w, "expected key=value, got '" + words[i] + "'");
    kv[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return kv;
}

// `used` catches trailing characters: stoi alone would read `12x` as 12. Its own exceptions, for
// no digits or for overflow, end in the same message with the score's line. `fail` throws, so
// nothing is returned after it.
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

// Works like `toInt`, but also takes fractions and exponents such as `2.5e-1`.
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

// Counts from C, where the octave number changes, so that callers can simply add 12 per octave.
// Other characters give -1; the callers' patterns admit only A to G.
int semitoneOf(char letter) {
  static const int offsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return (letter >= 'A' && letter <= 'G') ? offsets[letter - 'A'] : -1;
}

class Reader {
 public:
  // The final checks wait until all sources are read, so the channels line and the song may stand
  // in different ones. The result is moved out, so a Reader serves for one run.
  ScoreText run(const std::vector<ScoreSource>& sources) {
    for (const ScoreSource& s : sources) readSource(s);
    if (t_.channelNames.empty()) fail({"score", 0}, "no channels line");
    if (t_.song.empty()) fail({"score", 0}, "no song");
    return std::move(t_);
  }

 private:
  enum class Block { None, Phrase, Pattern, Song };

  void readSource(const ScoreSource& source) {
    std::istringstream in(source.text);
    std::string line;
    Where w{source.name, 0};
    while (std::getline(in, line)) {
      // Counted before anything is skipped, so that messages give the true line, starting from 1.
      ++w.line;
      // A comment starts with '#' at the start of a line or after a blank ('#' also sharpens notes).
      for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line.erase(i);
          break;
        }
      const auto words = splitWords(line);
      // A blank or comment line is skipped before the indent test, so it does not close the open
      // block. It also ensures that `line[0]` exists below.
      if (words.empty()) continue;
      const bool indented = line[0] == ' ' || line[0] == '\t';
      if (indented) {
        continuation(words, w);
        continue;
      }
      // Closed before the directive runs: after one that opens no block, such as `pan`, an
      // indented line is then an error and is not added to an earlier phrase.
      block_ = Block::None;
      directive(words, w);
    }
  }

  void directive(const std::vector<std::string>& words, const Where& w) {
    const std::string& what = words[0];
    if (what == "module") {
      if (words.size() < 2) fail(w, "module needs a title");
      t_.title = words[1];
      const auto kv = keyValues(words, 2, w);
      if (kv.count("channels")) t_.channels = toInt(kv.at("channels"), w);
      signatureFor(t_.channels);
    } else if (what == "channels") {
      t_.channelNames.assign(words.begin() + 1, words.end());
      // Compares with the count known so far, so a `module` line that sets `channels=` has to come
      // before this one.
      if (static_cast<int>(t_.channelNames.size()) != t_.channels)
        fail(w, "channels line names " + std::to_string(t_.channelNames.size()) + " channels");
    } else if (what == "pan") {
      for (const auto& [name, value] : keyValues(words, 1, w)) {
        const int p = toInt(value, w);
        if (p < 0 || p > 15) fail(w, "pan must be 0..15");
        t_.pans[t_.channelOf(name, w)] = p;
      }
    } else if (what == "instrument") {
      instrument(words, w);
    } else if (what == "phrase") {
      if (words.size() < 2) fail(w, "phrase needs a name");
      if (t_.phrases.count(words[1])) fail(w, "phrase " + words[1] + " defined twice");
      const auto kv = keyValues(words, 2, w);
      // Without `inst=` the phrase has no default instrument (-1), and each of its notes must name
      // one with `~name`.
      phraseInstrument_ = kv.count("inst") ? t_.instrumentOf(kv.at("inst"), w) : -1;
      phraseStep_ = kv.count("step") ? toInt(kv.at("step"), w) : 1;
      if (phraseStep_ < 1 || phraseStep_ > RowsPerPattern) fail(w, "bad step");
      current_ = words[1];
      // Creates the entry at once, so a phrase with no tokens is still known to the patterns that
      // refer to it.
      t_.phrases[current_].where = w;
      block_ = Block::Phrase;
    } else if (what == "pattern") {
      if (words.size() < 2) fail(w, "pattern needs a name");
      if (t_.patterns.count(words[1])) fail(w, "pattern " + words[1] + " defined twice");
      const auto kv = keyValues(words, 2, w);
      PatternDef& p = t_.patterns[words[1]];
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
        // Tokens are appended to the same phrase line after line, so where a line ends has no
        // effect on the rows.
        for (const std::string& token : words) phraseToken(token, w);
        break;
      case Block::Pattern: patternLine(words, w); break;
      case Block::Song: songLine(words, w); break;
      case Block::None: fail(w, "indented line outside a phrase, pattern or song");
    }
  }

  // Only `note`, `root` and `vol` are interpreted here. Any other key is stored as a number in
  // `params` without a check of its name. Note that `note=` takes the tracker form `C-3`, while
  // `root=` takes a pitch such as `C5`.
  void instrument(const std::vector<std::string>& words, const Where& w) {
    if (words.size() < 3) fail(w, "instrument NAME KIND ...");
    InstrumentSpec spec;
    spec.name = words[1];
    spec.kind = words[2];
    if (!isKnownKind(spec.kind)) fail(w, "unknown instrument kind " + spec.kind);
    if (t_.instrumentIndex.count(spec.name)) fail(w, "instrument " + spec.name + " defined twice");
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
    if (t_.instruments.size() >= SampleSlots) fail(w, "more than 31 instruments");
    // The index is taken before the push and so equals the instrument's position in the list;
    // compiled cells refer to it as sample index + 1.
    t_.instrumentIndex[spec.name] = static_cast<int>(t_.instruments.size());
    t_.instruments.push_back(spec);
  }

  // Adds the steps of one token to the current phrase. A bar line `|` is there for the eye and
  // takes no row.
  void phraseToken(const std::string& token, const Where& w) {
    if (token == "|") return;
    // The first group is greedy, so the split is at the last star, and the recursion handles what
    // is left: `A4*2*3` plays `A4*2` three times, six notes in all.
    static const std::regex repeated(R"(^(.+)\*(\d+)$)");
    std::smatch r;
    if (std::regex_match(token, r, repeated)) {  // `token*N`: the token N times
      const int times = std::stoi(r[2]);
      if (times < 1 || times > RowsPerPattern) fail(w, "bad repeat in '" + token + "'");
      for (int i = 0; i < times; ++i) phraseToken(r[1], w);
      return;
    }
    Phrase& phrase = t_.phrases[current_];
    if (token == ":") {  // the last effect again, on a row without a note
      // Searches backwards for the latest effect, however far back. In `A4/401 : :` all three rows
      // carry 401. A `^` counts as well, since it is stored as a volume effect.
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
    // A head, then an optional `~name`, then an optional `/xyz`, in that order. A `-` means the
    // same as `.`, an empty row.
    static const std::regex shape(R"(^([.\-^xo]|[A-G][#b]?-?\d)(~[A-Za-z_]\w*)?(/[0-9A-Fa-f]{3})?$)");
    std::smatch m;
    if (!std::regex_match(token, m, shape)) fail(w, "bad token '" + token + "'");
    Step step;
    step.instrument = m[2].matched ? t_.instrumentOf(m[2].str().substr(1), w) : phraseInstrument_;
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
    // Checked here because the builder looks up the instrument of every note by index, and -1
    // would not be a valid one.
    if (step.hasNote && step.instrument < 0) fail(w, "note without an instrument: " + token);
    // Comes after the head so that a written effect replaces the C00 of a `^`. The three hex
    // digits split after the first: `/401` is command 4 with parameter 01.
    if (m[3].matched) {
      const int value = std::stoi(m[3].str().substr(1), nullptr, 16);
      step.hasEffect = true;
      step.command = static_cast<uint8_t>(value >> 8);
      step.param = static_cast<uint8_t>(value & 0xFF);
    }
    phrase.steps.push_back(step);
    // Fills the rest of the step with empty rows; with `step=4` each token takes one row and
    // leaves three empty.
    for (int i = 1; i < phraseStep_; ++i) phrase.steps.push_back(Step{});
  }

  // The colon must touch the channel name, as in `lead:`. Further lines for the same channel add
  // their references after the earlier ones, so a long part can be split over several lines.
  void patternLine(const std::vector<std::string>& words, const Where& w) {
    std::string name = words[0];
    if (name.empty() || name.back() != ':') fail(w, "expected 'channel:' at the start of the line");
    name.pop_back();
    ChannelLine& line = t_.patterns[current_].channels[t_.channelOf(name, w)];
    line.where = w;
    if (words.size() >= 2 && words[1] == "echo") {
      if (words.size() != 5) fail(w, "echo SOURCE DELAY VOLUME");
      line.echoSource = words[2];
      // Called only for its check: an unknown source is reported here, with this line. The name is
      // turned into an index again when the pattern is built.
      t_.channelOf(words[2], w);
      line.echoDelay = toInt(words[3], w);
      line.echoVolume = toInt(words[4], w);
      return;
    }
    line.refs.insert(line.refs.end(), words.begin() + 1, words.end());
  }

  // `rfind(..., 0)` looks only at position 0, which makes it a test for the prefix. Several `cue=`
  // words add up, while a repeated tempo or speed replaces the earlier one.
  void songLine(const std::vector<std::string>& words, const Where& w) {
    SongEntry entry;
    entry.where = w;
    entry.pattern = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (word.rfind("cue=", 0) == 0) {
        const size_t at = word.find('@');
        if (at == std::string::npos) fail(w, "cue=N@ROW");
        // For `cue=1@48` the `@` is at 5, so the parts are `1` and `48`. Their ranges are checked
        // in the builder, where the pattern's row count is known.
        entry.cues.push_back({toInt(word.substr(4, at - 4), w), toInt(word.substr(at + 1), w)});
      } else if (word.rfind("tempo=", 0) == 0) {
        entry.tempo = toInt(word.substr(6), w);
        if (entry.tempo < TempoThreshold || entry.tempo > 255) fail(w, "tempo must be 32..255");
      } else if (word.rfind("speed=", 0) == 0) {
        entry.speed = toInt(word.substr(6), w);
        // Speed and tempo end up in the same command, so their ranges must not overlap. Zero is
        // refused too, as the builder reads it as not given.
        if (entry.speed < 1 || entry.speed >= TempoThreshold) fail(w, "speed must be 1..31");
      } else {
        fail(w, "unknown song attribute '" + word + "'");
      }
    }
    t_.song.push_back(entry);
  }

  ScoreText t_;
  Block block_ = Block::None;
  // Key of the open phrase or pattern; `block_` tells which of the two maps it belongs to.
  std::string current_;
  int phraseInstrument_ = -1;
  int phraseStep_ = 1;
};

}  // namespace

void fail(const Where& w, const std::string& what) {
  throw std::runtime_error(w.file + ":" + std::to_string(w.line) + ": " + what);
}

// The index is the channel's position in the channels line and also its column in a pattern row.
int ScoreText::channelOf(const std::string& name, const Where& w) const {
  auto it = std::find(channelNames.begin(), channelNames.end(), name);
  if (it == channelNames.end()) fail(w, "unknown channel " + name);
  return static_cast<int>(it - channelNames.begin());
}

int ScoreText::instrumentOf(const std::string& name, const Where& w) const {
  auto it = instrumentIndex.find(name);
  if (it == instrumentIndex.end()) fail(w, "unknown instrument " + name);
  return it->second;
}

ScoreText readScore(const std::vector<ScoreSource>& sources) { return Reader().run(sources); }

}  // namespace music::text

namespace music {

// A4 gives 9 + 12 * 5 = 69 and Bb3 gives 11 + 12 * 4 - 1 = 58. The accidental is applied last, so
// it may cross an octave: B#3 is 60, the same as C4.
int parsePitch(const std::string& text) {
  static const std::regex shape(R"(^([A-G])([#b]?)(-?\d)$)");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return -1;
  int pitch = text::semitoneOf(m[1].str()[0]) + 12 * (std::stoi(m[3]) + 1);
  if (m[2] == "#") ++pitch;
  if (m[2] == "b") --pitch;
  return pitch;
}

// Octaves run from 1 to 3 and a natural note needs the dash: C-3 is 0 + 12 * 2 = 24 and F#2 is 5 +
// 12 + 1 = 18. The last test is for a sharp that leads past the top of the note table.
int parseNoteName(const std::string& text) {
  static const std::regex shape(R"(^([A-G])([-#])([1-3])$)");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return -1;
  int note = text::semitoneOf(m[1].str()[0]) + 12 * (std::stoi(m[3]) - 1);
  if (m[2] == "#") ++note;
  return note < NoteCount ? note : -1;
}

}  // namespace music

/*
 * Turns argv into calls and operands, and lays out the option list of --help. scanCommandLine
 * reports an option by its index in `names`, so a caller can keep a table in the same order. It
 * returns the first error as text; calls made before that error are not undone. A long name that
 * matches nothing goes through unknownOption and nearNames for a suggestion. parseInt is the
 * strict number reader for the values found.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kHelpWidth = 88;  // as wide as the lines around the option list
constexpr std::size_t kMostSuggestions = 4;

// Edits (insert, delete, replace, swap two neighbours) that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of `a` into the first j of `b`. For "scael"
  // and "scale" the swap step below takes d[3][3] = 0 and adds 1, where replacing two letters
  // would cost 2.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The names a mistyped `typed` probably meant: those it begins, else the nearest within a
// third of its length (at least one edit), at most a few.
std::vector<std::string> nearNames(const std::string& typed, const std::vector<OptionName>& names) {
  std::vector<std::string> near;
  for (const OptionName& n : names)
    if (!typed.empty() && std::strncmp(n.name, typed.c_str(), typed.size()) == 0) near.push_back(n.name);
  if (near.empty()) {
    // The limit shrinks as nearer names turn up, and a strictly nearer one drops those gathered so
    // far. "volme" has 5 letters, so best starts at max(1, 5 / 3) = 1, and "volume" at distance 1
    // is kept.
    std::size_t best = std::max<std::size_t>(1, typed.size() / 3);
    for (const OptionName& n : names) {
      std::size_t d = editDistance(typed, n.name);
      if (d < best) near.clear(), best = d;
      if (d == best) near.push_back(n.name);
    }
  }
  // A name that fits more options than this is too vague to suggest from, so none are given rather
  // than the first four.
  if (near.size() > kMostSuggestions) near.clear();
  return near;
}

std::string unknownOption(const std::string& spelling, const std::string& typedName, const std::vector<OptionName>& names) {
  std::vector<std::string> near = nearNames(typedName, names);
  if (near.empty()) return "unknown option " + spelling + " (see --help)";
  std::string text = "unknown option " + spelling + " (did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    if (i) text += i + 1 == near.size() ? " or " : ", ";
    text += "--" + near[i];
  }
  return text + "?)";
}

}  // namespace

std::string scanCommandLine(int argc, char** argv, const std::vector<OptionName>& names,
                            const std::function<std::string(std::size_t, const char*)>& found,
                            std::vector<std::string>& operands) {
  auto byName = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (name == names[i].name) return i;
    return names.size();
  };
  auto byLetter = [&](char letter) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].letter && names[i].letter == letter) return i;
    return names.size();
  };
  for (int at = 1; at < argc; ++at) {
    const std::string arg = argv[at];
    if (arg == "--") {
      for (++at; at < argc; ++at) operands.push_back(argv[at]);
      break;
    }
    if (arg.rfind("--", 0) == 0) {
      // Only the whole name: a shortened one would change meaning when an option is added.
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const std::size_t index = byName(name);
      if (index == names.size()) return unknownOption("--" + name, name, names);
      const char* value = nullptr;
      if (equals != std::string::npos) {
        if (!names[index].takesValue) return "option --" + name + " takes no value";
        // Points into argv rather than into `arg`, which is gone after this turn of the loop. With
        // --keys= this is an empty string, not nullptr.
        value = argv[at] + equals + 1;
      } else if (names[index].takesValue) {
        if (at + 1 == argc) return "option --" + name + " needs a value";
        value = argv[++at];  // whatever follows, also "-" or a word with a dash
      }
      std::string error = found(index, value);
      if (!error.empty()) return error;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // One-letter options, several in one word; one that takes a value ends the word with it.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const std::size_t index = byLetter(arg[k]);
        if (index == names.size()) return "unknown option -" + std::string(1, arg[k]) + " (see --help)";
        const char* value = nullptr;
        if (names[index].takesValue) {
          if (k + 1 < arg.size()) {
            value = argv[at] + k + 1;
          } else if (at + 1 < argc) {
            value = argv[++at];
          } else {
            return "option --" + std::string(names[index].name) + " needs a value";
          }
        }
        std::string error = found(index, value);
        if (!error.empty()) return error;
        // The value used up the rest of the word; going on would read its letters as options.
        if (value) break;
      }
    } else {
      operands.push_back(arg);
    }
  }
  return "";
}

std::string formatOptionHelp(const std::vector<OptionHelp>& options) {
  std::string out;
  for (const OptionHelp& o : options) {
    std::string line = "  " + o.synopsis;
    // At least two spaces separate the synopsis from its text, so a line of up to 24 characters
    // shares its row with the text and a longer one gets a row of its own.
    if (line.size() + 2 > kHelpColumn) {
      out += line + "\n";
      line.clear();
    }
    // The text word by word, wrapped at the width, each line from the help column.
    std::size_t at = 0;
    bool first = true;
    while (at < o.text.size()) {
      std::size_t end = o.text.find(' ', at);
      if (end == std::string::npos) end = o.text.size();
      std::string word = o.text.substr(at, end - at);
      // The + 1 is the space before the word. A word wider than the row is still placed when it
      // comes first, so the loop moves on.
      if (!first && line.size() + 1 + word.size() > kHelpWidth) {
        out += line + "\n";
        line.clear();
        first = true;
      }
      if (first) {
        // Pads the synopsis, or a fresh empty row, to the help column. The check above keeps the
        // row from being longer, which resize would cut.
        line.resize(kHelpColumn, ' ');
        line += word;
        first = false;
      } else {
        line += " " + word;
      }
      at = end + 1;
    }
    out += line + "\n";
  }
  return out;
}

bool parseInt(const char* text, long long min, long long max, long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  // *end must be the terminator, so "12x" is refused. A number too large for long long comes back
  // as LLONG_MAX or LLONG_MIN and falls outside a narrower range. `out` keeps its old value on a
  // refusal.
  if (*end || v < min || v > max) return false;
  out = v;
  return true;
}

}  // namespace app

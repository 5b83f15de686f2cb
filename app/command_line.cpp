#include "app/command_line.h"

#include <getopt.h>

#include <cstring>

namespace app {

namespace {

// getopt_long hands back a long option's index as this plus the index, beyond any letter.
constexpr int kLongOptionBase = 256;
constexpr std::size_t kHelpColumn = 26;
constexpr std::size_t kHelpWidth = 88;  // as wide as the lines around the option list

// "--name" of what argv held at the option the parser refused, without a value given with "=".
std::string spelled(const char* arg) {
  std::string text = arg ? arg : "";
  return text.substr(0, text.find('='));
}

bool abbreviatesSeveral(const std::string& spelling, const std::vector<OptionName>& names) {
  if (spelling.rfind("--", 0) != 0 || spelling.size() == 2) return false;
  std::string prefix = spelling.substr(2);
  int matches = 0;
  for (const OptionName& n : names) matches += std::strncmp(n.name, prefix.c_str(), prefix.size()) == 0;
  return matches > 1;
}

}  // namespace

std::string scanCommandLine(int argc, char** argv, const std::vector<OptionName>& names,
                            const std::function<std::string(std::size_t, const char*)>& found,
                            std::vector<std::string>& operands) {
  // "-": operands come back in their place (code 1) instead of argv being reordered, whatever
  // POSIXLY_CORRECT says; ":": a missing value is told apart from an unknown option.
  std::string letters = "-:";
  std::vector<option> longOptions;
  for (std::size_t i = 0; i < names.size(); ++i) {
    longOptions.push_back({names[i].name, names[i].takesValue ? required_argument : no_argument, nullptr,
                           kLongOptionBase + int(i)});
    if (names[i].letter) {
      letters += names[i].letter;
      if (names[i].takesValue) letters += ':';
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  auto indexOf = [&](int code) -> std::size_t {
    if (code >= kLongOptionBase) return std::size_t(code - kLongOptionBase);
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].letter == code) return i;
    return names.size();
  };
  auto nameOf = [&](int code) { return std::string("--") + names[indexOf(code)].name; };

  opterr = 0;  // the messages are ours
  optind = 0;  // 0, not 1: the parser starts afresh, also for a second command line in a process
  for (;;) {
    int code = getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      operands.push_back(optarg);
    } else if (code == ':') {
      return "option " + nameOf(optopt) + " needs a value";
    } else if (code == '?') {
      if (optopt >= kLongOptionBase) return "option " + nameOf(optopt) + " takes no value";
      std::string spelling = optopt ? std::string("-") + char(optopt) : spelled(argv[optind - 1]);
      if (abbreviatesSeveral(spelling, names)) return "option " + spelling + " is ambiguous (see --help)";
      return "unknown option " + spelling + " (see --help)";
    } else {
      std::string error = found(indexOf(code), optarg);
      if (!error.empty()) return error;
    }
  }
  for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);  // after "--"
  return "";
}

std::string formatOptionHelp(const std::vector<OptionHelp>& options) {
  std::string out;
  for (const OptionHelp& o : options) {
    std::string line = "  " + o.synopsis;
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
      if (!first && line.size() + 1 + word.size() > kHelpWidth) {
        out += line + "\n";
        line.clear();
        first = true;
      }
      if (first) {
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

}  // namespace app

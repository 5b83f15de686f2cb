// Command lines of the programs: one table of options per program drives both the parsing and
// the option list of --help, so the two cannot disagree.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace app {

// An option as the parser sees it: "--name", "--name VALUE" or "--name=VALUE"; `letter` adds a
// one-letter form (-h).
struct OptionName {
  const char* name;
  bool takesValue;
  char letter = 0;
};

// Goes through argv: options and operands in the order given, "--" ending the options, a long
// name only as a whole ("--headles" is refused, suggesting --headless), its value after "="
// or as the next word. Calls found(index, value) for every option (value nullptr for a flag);
// a non-empty string it returns stops the parse as the error. Gives "" or what was wrong.
std::string scanCommandLine(int argc, char** argv, const std::vector<OptionName>& names,
                            const std::function<std::string(std::size_t, const char*)>& found,
                            std::vector<std::string>& operands);

// The option list of --help: "  --name VALUE" and its text beside it, wrapped to 88 columns.
struct OptionHelp {
  std::string synopsis;
  std::string text;
};
std::string formatOptionHelp(const std::vector<OptionHelp>& options);

// Sets `out` to the whole number `text` holds, in decimal, if it lies within [min, max].
bool parseInt(const char* text, long long min, long long max, long long& out);

// Sets `out` to the number `text` holds if it is whole and within [min, max]; gives "" or the
// refusal.
template <class T>
std::string wholeNumber(const char* text, long long min, long long max, T& out, const std::string& refusal) {
  long long n = 0;
  if (!parseInt(text, min, max, n)) return refusal;
  out = T(n);
  return "";
}

// One row of a program's table: the option, the name of its value in --help (nullptr for a
// flag), its help text, and what it does to the settings ("" or why the value is refused).
template <class Settings>
struct Option {
  const char* name;
  const char* value;
  std::string help;
  std::string (*apply)(Settings&, const char* value);
  char letter = 0;
};

template <class Settings>
std::string parseCommandLine(const std::vector<Option<Settings>>& table, int argc, char** argv, Settings& settings,
                             std::vector<std::string>& operands) {
  std::vector<OptionName> names;
  for (const Option<Settings>& o : table) names.push_back({o.name, o.value != nullptr, o.letter});
  return scanCommandLine(argc, argv, names,
                         [&](std::size_t index, const char* value) { return table[index].apply(settings, value); },
                         operands);
}

template <class Settings>
std::string optionHelp(const std::vector<Option<Settings>>& table) {
  std::vector<OptionHelp> rows;
  for (const Option<Settings>& o : table) {
    std::string synopsis = std::string("--") + o.name;
    if (o.value) synopsis += std::string(" ") + o.value;
    rows.push_back({synopsis, o.help});
  }
  return formatOptionHelp(rows);
}

}  // namespace app

// Runs one of the built programs as a user would, from the current directory, and keeps its
// exit code, standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

struct ToolRun {
  int exitCode;
  std::string out, err;
};

// `program` is a file name in the build directory; `arguments` go through the shell as written.
inline ToolRun runTool(const std::string& program, const std::string& arguments) {
  std::string command = std::string(TIDEPOOL_BUILD_DIR) + "/" + program + " " + arguments + " 2>stderr.txt";
  ToolRun run{-1, "", ""};
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) run.out.append(buf, n);
    int status = pclose(p);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream err("stderr.txt");
  std::stringstream s;
  s << err.rdbuf();
  run.err = s.str();
  return run;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace testing_support

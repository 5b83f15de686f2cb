/*
 * Redraws one status line by returning to column 0 and erasing whatever a longer earlier text left
 * behind. A flag set by show tells clear and end whether there is a line to deal with, so
 * repeating either prints nothing more.
 */
#include "app/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace app {

namespace {

constexpr double kEverySeconds = 0.25;
constexpr const char* kEraseToEndOfLine = "\x1b[K";

std::string& name() {
  static std::string n = "tidepool";
  return n;
}

}  // namespace

void setProgramName(const char* argv0) {
  if (!argv0 || !*argv0) return;
  const char* slash = std::strrchr(argv0, '/');
  // "/usr/bin/modrender" gives "modrender"; a path ending in a slash leaves the name unchanged.
  if (slash && slash[1]) name() = slash + 1;
  else if (!slash) name() = argv0;
}

const std::string& programName() { return name(); }

std::string minutesAndSeconds(double seconds) {
  // 59.6 rounds to 60 before the split and gives "1:00"; negative values give "0:00".
  long long s = seconds > 0 ? static_cast<long long>(seconds + 0.5) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return buf;
}

Progress::Progress(bool wanted) : shown_(wanted && isatty(STDERR_FILENO)), started_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { end(); }

double Progress::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void Progress::show(const std::string& text, bool force) {
  if (!shown_) return;
  double at = elapsed();
  // Text arriving too soon is dropped, not queued; after clear the next text is drawn at once.
  if (!force && onScreen_ && at - lastShown_ < kEverySeconds) return;
  lastShown_ = at;
  std::fprintf(stderr, "\r%s: %s%s", programName().c_str(), text.c_str(), kEraseToEndOfLine);
  std::fflush(stderr);
  onScreen_ = true;
}

void Progress::clear() {
  if (!onScreen_) return;
  std::fprintf(stderr, "\r%s", kEraseToEndOfLine);
  std::fflush(stderr);
  onScreen_ = false;
}

void Progress::end() {
  if (!onScreen_) return;
  std::fputc('\n', stderr);
  onScreen_ = false;
}

}  // namespace app

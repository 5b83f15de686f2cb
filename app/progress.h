// The one progress line of the programs: on standard error, only on a terminal, drawn over
// itself and erased to the end of the line, named after the program as it was started.
#pragma once

#include <chrono>
#include <string>

namespace app {

// The name the program was started by (argv[0]'s last component): "tidepool-modrender" when
// installed, "modrender" in the build. Messages and the progress line begin with it.
void setProgramName(const char* argv0);
const std::string& programName();

// "m:ss", to the nearest second.
std::string minutesAndSeconds(double seconds);

class Progress {
 public:
  // `wanted`: drawn at all if standard error is a terminal.
  explicit Progress(bool wanted);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool shown() const { return shown_; }
  // Seconds since the progress began.
  double elapsed() const;
  // Draws "<program>: <text>" over the line, at most four times a second unless `force`.
  void show(const std::string& text, bool force = false);
  // Takes the line away (for text of the show or a message); the next show() draws it again.
  void clear();
  // Leaves the line as last drawn and goes on below it.
  void end();

 private:
  bool shown_;
  bool onScreen_ = false;
  std::chrono::steady_clock::time_point started_;
  double lastShown_ = -1;
};

}  // namespace app

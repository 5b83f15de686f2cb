// The player's terminal: a few lines redrawn in place with ANSI sequences, and single keys read
// without echo or line editing (termios). That is all the player needs of a terminal, and far
// less than a screen library brings (which would also take over the whole screen and clear it
// on exit, where the player leaves its last lines standing below the shell's history).
#pragma once

#include <string>
#include <vector>

namespace modrender {

enum class Key { None, Pause, Back, Forward, Next, Previous, Louder, Quieter, Quit };

class Terminal {
 public:
  // Takes standard input and output when both are terminals; otherwise does nothing at all.
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool active() const { return active_; }
  // Replaces the lines drawn last with `lines`, each cut to the terminal's width.
  void draw(const std::vector<std::string>& lines);
  // Leaves the lines drawn standing and moves below them (before a message of its own).
  void release();
  // The next key pressed, if any: never waits.
  Key key();
  // Restores the terminal as it was found; also done at exit and by the destructor.
  void restore();

 private:
  bool active_ = false;
  int drawn_ = 0;  // lines on screen from the last draw
  std::string pending_;  // bytes of an escape sequence read so far
};

}  // namespace modrender

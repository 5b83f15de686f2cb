/*
 * Puts the terminal into a mode where keys arrive singly and unechoed, redraws a block of lines in
 * place, and turns input bytes into Key values. The original settings are kept in file-level
 * variables, so the exit handler can put them back without a Terminal object. If either standard
 * stream is not a terminal, the object stays inactive and its methods do nothing.
 */
#include "terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace modrender {

namespace {

termios gSaved;
bool gSavedValid = false;

// At exit, however the program leaves (a signal ends the run first, then main returns).
void restoreSaved() {
  // Both Terminal::restore and the exit handler come here; the flag makes the second call do
  // nothing.
  if (!gSavedValid) return;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  gSavedValid = false;
  static const char kShowCursor[] = "\x1b[?25h";
  if (write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1) < 0) {
  }
}

int columns() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

Terminal::Terminal() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &gSaved) != 0) return;
  termios raw = gSaved;
  raw.c_lflag &= tcflag_t(~(ICANON | ECHO));  // keys one at a time, unseen; Ctrl+C still signals
  raw.c_cc[VMIN] = 0;                          // a read never waits
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return;
  gSavedValid = true;
  static bool registered = false;
  if (!registered) std::atexit(&restoreSaved);
  registered = true;
  active_ = true;
  std::fputs("\x1b[?25l", stdout);  // no cursor blinking over the meters
  std::fflush(stdout);
}

Terminal::~Terminal() { restore(); }

void Terminal::draw(const std::vector<std::string>& lines) {
  if (!active_) return;
  std::string out;
  // The cursor rests on the last line drawn, so a block of 6 lines needs 5 steps up.
  if (drawn_ > 1) out += "\x1b[" + std::to_string(drawn_ - 1) + "A";
  out += "\r";
  std::size_t width = std::size_t(columns());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // One column stays free, because a line that wrapped would take two rows and upset the count
    // used to move back up.
    out += lines[i].substr(0, width > 1 ? width - 1 : width);
    out += "\x1b[K";  // the rest of the old line goes
    if (i + 1 < lines.size()) out += "\n";
  }
  // Lines left from a longer drawing are cleared too.
  if (int(lines.size()) < drawn_) out += "\n\x1b[J\x1b[A";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  drawn_ = int(lines.size());
}

void Terminal::release() {
  if (!active_ || drawn_ == 0) return;
  std::fputs("\n", stdout);
  std::fflush(stdout);
  drawn_ = 0;
}

Key Terminal::key() {
  if (!active_) return Key::None;
  char c;
  while (read(STDIN_FILENO, &c, 1) == 1) {
    // An arrow key arrives as three bytes, and pending_ keeps an incomplete sequence between
    // calls. Unknown ones are dropped: "\x1b[A" is cleared at its third byte.
    if (!pending_.empty() || c == '\x1b') {
      pending_ += c;
      if (pending_ == "\x1b[C") return pending_.clear(), Key::Forward;
      if (pending_ == "\x1b[D") return pending_.clear(), Key::Back;
      if (pending_.size() >= 3 || (pending_.size() == 2 && c != '[')) pending_.clear();
      continue;
    }
    switch (c) {
      case ' ': return Key::Pause;
      case 'n': return Key::Next;
      case 'p': return Key::Previous;
      case '+': case '=': return Key::Louder;
      case '-': case '_': return Key::Quieter;
      case 'q': case 'Q': return Key::Quit;
      default: break;
    }
  }
  return Key::None;
}

void Terminal::restore() {
  if (!active_) return;
  // Has to come before active_ is cleared, since release does nothing on an inactive terminal.
  release();
  restoreSaved();
  active_ = false;
}

}  // namespace modrender

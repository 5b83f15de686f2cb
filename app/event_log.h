// The event log of --trace, written from the machine's typed events: one line per event,
// "R=<refresh> T=<ms with 3 decimals> <event>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/pc/show_event.h"

namespace platform {
class Machine;
}

namespace app {

// The event's words in the log ("cue 5", "scene runMorphScene begin", "print \"...\""); empty
// for an event the log leaves out (what the main flow waits for).
std::string describe(const platform::ShowEvent& event);

// C-style escaping for print events: \r \n \t \\ \" and \xNN for other control bytes.
std::string escapeText(std::string_view text);

class EventLog {
 public:
  EventLog() = default;
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // "-" writes to standard output. Returns false if the file cannot be created.
  bool open(const std::string& path);
  bool enabled() const { return file_ != nullptr; }
  // Logs every event of `machine` from now on, at its refresh and time; an exit is written
  // out at once.
  void follow(platform::Machine& machine);
  void write(int64_t refresh, int64_t microseconds, const std::string& event);
  void flush();
  // Writes out what is buffered and closes the file (standard output is only flushed). False
  // when any line, the flush or the close failed (a full disk, a broken pipe).
  bool close();

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool failed_ = false;
};

}  // namespace app

/*
 * Turns a machine's events into text lines and remembers whether writing them failed. follow()
 * hooks the log into the machine, describe() words an event, and write() adds the line. A failure
 * only sets failed_, which close() reports at the end. Without an open file, write() and flush()
 * do nothing.
 */
#include "app/event_log.h"

#include <cinttypes>

#include "platform/pc/machine.h"

namespace app {

using platform::ShowEvent;

std::string describe(const ShowEvent& event) {
  switch (event.kind) {
    case ShowEvent::Kind::Mode: return "mode " + std::string(event.text);
    case ShowEvent::Kind::Cue: return "cue " + std::to_string(event.number);
    case ShowEvent::Kind::SceneBegin: return "scene " + std::string(event.text) + " begin";
    case ShowEvent::Kind::SceneEnd: return "scene " + std::string(event.text) + " end";
    case ShowEvent::Kind::Print: return "print \"" + escapeText(event.text) + "\"";
    case ShowEvent::Kind::ReplayStart: return "replay start";
    case ShowEvent::Kind::ReplayStop: return "replay stop";
    case ShowEvent::Kind::Key: return "key " + std::string(1, char(event.number));
    case ShowEvent::Kind::Exit: return "exit " + std::to_string(event.number);
    case ShowEvent::Kind::Waiting: return "";
  }
  return "";
}

std::string escapeText(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        // `c` is unsigned, so bytes from 0x80 up land here too: 0x1B becomes \x1B and 0xE9 becomes
        // \xE9.
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

EventLog::~EventLog() { close(); }

bool EventLog::open(const std::string& path) {
  if (path == "-") {
    file_ = stdout;
    ownsFile_ = false;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  ownsFile_ = file_ != nullptr;
  return file_ != nullptr;
}

void EventLog::follow(platform::Machine& machine) {
  // The observer holds this log and the machine by reference, so the log must outlive the
  // machine's last event.
  machine.addEventObserver([this, &machine](const ShowEvent& event) {
    if (!file_) return;
    std::string words = describe(event);
    if (words.empty()) return;
    write(machine.refresh(), platform::toMicroseconds(machine.now()), words);
    if (event.kind == ShowEvent::Kind::Exit) flush();
  });
}

void EventLog::write(int64_t refresh, int64_t microseconds, const std::string& event) {
  if (!file_) return;
  // 1234567 microseconds print as T=1234.567: whole milliseconds, then the remainder padded to
  // three digits.
  if (std::fprintf(file_, "R=%" PRId64 " T=%" PRId64 ".%03" PRId64 " %s\n", refresh, microseconds / 1000,
                   microseconds % 1000, event.c_str()) < 0)
    failed_ = true;
}

void EventLog::flush() {
  if (file_ && std::fflush(file_) != 0) failed_ = true;
}

bool EventLog::close() {
  // A second close(), such as the destructor's after an explicit one, repeats the earlier result.
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (ownsFile_ && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace app

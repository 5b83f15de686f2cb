/*
 * Writes event lines to a file or standard output. A failure on the way sets one flag that stays
 * set, and close() reports it, so callers need not check each write.
 */
#include "platform/pc/trace.h"

#include <cinttypes>

namespace platform {

Trace::~Trace() { close(); }

bool Trace::close() {
  // With no file, as in the destructor after an earlier close(), only the remembered result is
  // returned.
  if (!file_) return !failed_;
  if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
  if (ownsFile_ && std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool Trace::open(const std::string& path) {
  if (path == "-") {
    file_ = stdout;
    ownsFile_ = false;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  ownsFile_ = file_ != nullptr;
  return file_ != nullptr;
}

void Trace::write(int64_t refresh, int64_t microseconds, const std::string& event) {
  if (!file_) return;
  // 1234567 microseconds print as T=1234.567.
  if (std::fprintf(file_, "R=%" PRId64 " T=%" PRId64 ".%03" PRId64 " %s\n", refresh, microseconds / 1000,
               microseconds % 1000, event.c_str()) < 0)
    failed_ = true;
}

void Trace::flush() {
  if (file_ && std::fflush(file_) != 0) failed_ = true;
}

std::string Trace::escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        // c is unsigned, so bytes from 0x80 up are escaped too: 0xDB becomes \xDB.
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

}  // namespace platform

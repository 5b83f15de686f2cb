// The event log of --trace: one line per event, "R=<refresh> T=<ms with 3 decimals> <event>".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class Trace {
 public:
  Trace() = default;
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // "-" writes to standard output. Returns false if the file cannot be created.
  bool open(const std::string& path);
  bool enabled() const { return file_ != nullptr; }
  void write(int64_t refresh, int64_t microseconds, const std::string& event);
  void flush();
  // Writes out what is buffered and closes the file (standard output is only flushed). False
  // when any line, the flush or the close failed (a full disk, a broken pipe).
  bool close();

  // C-style escaping for print events: \r \n \t \\ \" and \xNN for other control bytes.
  static std::string escape(const std::string& text);

 private:
  std::FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool failed_ = false;
};

}  // namespace platform

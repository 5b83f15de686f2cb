// The ffmpeg program as the recorder drives it: started with its arguments, fed on its
// standard input, and waited for.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace platform {

// True when an executable `ffmpeg` is on the PATH.
bool ffmpegAvailable();

class FfmpegPipe {
 public:
  // Starts `ffmpeg args...` with a pipe on its standard input (null: just runs it; wait()).
  bool start(const std::vector<std::string>& args, bool feed);
  ~FfmpegPipe();
  // False once ffmpeg has stopped reading.
  bool write(const void* data, std::size_t bytes);
  // Hands `bytes` to a writer thread and returns at once (unless a few frames wait already),
  // so that the next frame is made while this one goes down the pipe; `bytes` comes back as a
  // spare buffer. False once ffmpeg has stopped reading.
  bool send(std::vector<uint8_t>& bytes);
  // Writes what was sent, closes the pipe and waits; true when ffmpeg ended with code 0 and
  // took everything.
  bool finish();

 private:
  void writeSent();

  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queued_;  // sent, not written yet
  std::vector<std::vector<uint8_t>> spare_;  // written, to be handed back
  bool closing_ = false;
  bool failed_ = false;
};

}  // namespace platform

// The ffmpeg program as the recorder drives it: started with its arguments, fed on its
// standard input, and waited for.
#pragma once

#include <cstdio>
#include <string>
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
  // Closes the pipe and waits; true when ffmpeg ended with code 0.
  bool finish();

 private:
  pid_t pid_ = -1;
  std::FILE* in_ = nullptr;
};

}  // namespace platform

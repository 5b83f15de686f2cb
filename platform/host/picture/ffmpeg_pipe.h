// The ffmpeg program as the recorder drives it: started with its arguments, fed on pipes of its
// own, and waited for.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
  // The descriptor ffmpeg reads input k from ("pipe:3", "pipe:4", ...); its standard input is
  // /dev/null.
  static constexpr int kFirstInputFd = 3;

  // Starts `ffmpeg args...` with one pipe per entry of `queueLimits`: how many buffers sent to
  // that input may wait for its writer thread before send() waits too (0: no limit, for a
  // stream so small that it must never hold the others up). ffmpeg runs in a process group of
  // its own, so a Ctrl+C at the terminal reaches only this program, which ends the recording.
  bool start(const std::vector<std::string>& args, const std::vector<std::size_t>& queueLimits);
  bool started() const { return pid_ > 0; }
  // Once `condition` holds (a stop was asked for), nothing waits on an ffmpeg that has stopped
  // reading: send() returns false instead of waiting, finish() gives up a write that makes no
  // progress for kStallMs and ends ffmpeg by SIGKILL if it has not ended by then. Checked from
  // the writer threads too, so it must be safe from any thread.
  void abandonWhen(std::function<bool()> condition) { abandon_ = std::move(condition); }
  static constexpr int kStallMs = 400;
  FfmpegPipe();
  ~FfmpegPipe();
  FfmpegPipe(const FfmpegPipe&) = delete;
  FfmpegPipe& operator=(const FfmpegPipe&) = delete;
  // Hands `bytes` to input `input`'s writer thread and returns at once (unless its queue is
  // full), so that the next frame is made while this one goes down the pipe; `bytes` comes back
  // as a spare buffer. False once ffmpeg has stopped reading (it died or refused).
  bool send(std::size_t input, std::vector<uint8_t>& bytes);
  // Writes what was sent, closes the pipes and waits; true when ffmpeg ended with code 0 and
  // took everything.
  bool finish();
  // Why finish() failed: "ended with code 1", "was killed by signal 9", "stopped reading",
  // "stopped reading and was ended", "stopped working and was ended".
  const std::string& failure() const { return failure_; }
  // finish() had to end ffmpeg itself: whatever it wrote is not a whole file.
  bool ended() const { return ended_; }

 private:
  class Feed;
  class StallWatch;
  bool abandoning() const { return abandon_ && abandon_(); }
  int waitForExit(bool stalled);
  pid_t pid_ = -1;
  std::function<bool()> abandon_;
  bool ended_ = false;
  std::unique_ptr<StallWatch> watch_;  // before the feeds, which use it
  std::vector<std::unique_ptr<Feed>> feeds_;
  std::string failure_;
};

}  // namespace platform

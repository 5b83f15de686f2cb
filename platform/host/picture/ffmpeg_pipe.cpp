#include "platform/host/picture/ffmpeg_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
constexpr int kPipeBytes = 1 << 20;  // the usual most an unprivileged process may ask for
constexpr int kChildFdsFrom = 64;    // above every descriptor the inputs are moved to

constexpr int kPollMs = 20;           // how often a wait looks at the abandon condition

using Clock = std::chrono::steady_clock;

int millisecondsSince(Clock::time_point t) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The CPU time a process has used, all its threads, in clock ticks; -1 when /proc cannot tell.
long long cpuTicks(pid_t pid) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[1024];
  std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* fields = std::strrchr(line, ')');  // the name before it may hold anything
  unsigned long long user = 0, system = 0;
  if (!fields || std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
    return -1;
  return (long long)(user + system);
}

// Writes all of `bytes` to the non-blocking `fd`, waiting in poll() while the pipe is full;
// false on a broken pipe (ffmpeg is gone), another error, or once `giveUp` holds and ffmpeg
// has stalled.
template <class Watch>
bool writeAll(int fd, const uint8_t* bytes, std::size_t size, const std::function<bool()>& giveUp, Watch& watch) {
  watch.progressed();
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= std::size_t(n);
      watch.progressed();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (giveUp() && watch.stalled()) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, kPollMs);
  }
  return true;
}
}  // namespace

// Tells a stopped ffmpeg (SIGSTOP, or a program that never reads) from a busy one that reads
// again once it has encoded what it holds, or one that waits for its other input: stalled when,
// for kStallMs, nothing was taken from any of its pipes and it used no CPU time. Shared by the
// writer threads.
class FfmpegPipe::StallWatch {
 public:
  explicit StallWatch(pid_t pid) : pid_(pid) { progressed(); }
  void progressed() {
    std::lock_guard<std::mutex> lock(mutex_);
    since_ = Clock::now();
    cpu_ = cpuTicks(pid_);
  }
  bool stalled() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (millisecondsSince(since_) < kStallMs) return false;
    long long cpu = cpuTicks(pid_);
    if (cpu == cpu_) return true;
    since_ = Clock::now();
    cpu_ = cpu;
    return false;
  }

 private:
  pid_t pid_;
  std::mutex mutex_;
  Clock::time_point since_;
  long long cpu_ = -1;
};

// One input of ffmpeg: the write end of its pipe, and a thread that writes what was sent.
class FfmpegPipe::Feed {
 public:
  Feed(int fd, std::size_t limit, StallWatch& watch, std::function<bool()> giveUp)
      : fd_(fd), limit_(limit), watch_(watch), giveUp_(std::move(giveUp)), writer_([this] { writeSent(); }) {}
  ~Feed() { close(); }

  bool send(std::vector<uint8_t>& bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto room = [this] { return limit_ == 0 || queued_.size() < limit_ || failed_; };
    while (!changed_.wait_for(lock, std::chrono::milliseconds(kPollMs), room)) {
      // The queue is full, a stop was asked for and ffmpeg has stopped: wait no more.
      if (giveUp_() && watch_.stalled()) return false;
    }
    if (failed_) return false;
    queued_.push_back(std::move(bytes));
    bytes.clear();
    if (!spare_.empty()) {
      bytes.swap(spare_.back());
      spare_.pop_back();
    }
    changed_.notify_all();
    return true;
  }

  // Writes what is queued, then closes the pipe; false when something could not be written.
  bool close() {
    if (writer_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
      }
      changed_.notify_all();
      writer_.join();
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    return !failed_;
  }

 private:
  void writeSent() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
      if (queued_.empty()) return;
      std::vector<uint8_t> bytes = std::move(queued_.front());
      queued_.pop_front();
      lock.unlock();
      bool ok = writeAll(fd_, bytes.data(), bytes.size(), giveUp_, watch_);
      lock.lock();
      if (!ok) {
        failed_ = true;
        queued_.clear();
      }
      spare_.push_back(std::move(bytes));
      changed_.notify_all();
    }
  }

  int fd_;
  std::size_t limit_;
  StallWatch& watch_;
  std::function<bool()> giveUp_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queued_;  // sent, not written yet
  std::vector<std::vector<uint8_t>> spare_;  // written, to be handed back
  bool closing_ = false;
  bool failed_ = false;
  std::thread writer_;  // last: starts once everything above is set up
};

bool ffmpegAvailable() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/ffmpeg";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool FfmpegPipe::start(const std::vector<std::string>& args, const std::vector<std::size_t>& queueLimits) {
  std::vector<int> readEnds, writeEnds;
  auto closeAll = [&] {
    for (int fd : readEnds) ::close(fd);
    for (int fd : writeEnds) ::close(fd);
  };
  for (std::size_t k = 0; k < queueLimits.size(); ++k) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      closeAll();
      return false;
    }
    readEnds.push_back(fds[0]);
    writeEnds.push_back(fds[1]);
    // A frame is megabytes: with the default 64 KiB pipe the two processes would take turns
    // dozens of times a frame. Whatever size the system grants is fine.
    fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
    // Non-blocking, so that a writer waits in poll() and can give up on an ffmpeg that has
    // stopped reading instead of sitting in write() for good.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  }
  signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a failed write, not as a signal
  std::vector<char*> argv;
  std::string name = "ffmpeg";
  argv.push_back(name.data());
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    closeAll();
    return false;
  }
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on. Every descriptor is close-on-exec but the ones
    // moved into place: standard input from /dev/null, input k at 3 + k.
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    std::size_t n = readEnds.size();
    int moved[16];
    if (n > 16) _exit(127);
    for (std::size_t k = 0; k < n; ++k) moved[k] = fcntl(readEnds[k], F_DUPFD_CLOEXEC, kChildFdsFrom);
    for (std::size_t k = 0; k < n; ++k) {
      if (moved[k] < 0 || dup2(moved[k], kFirstInputFd + int(k)) < 0) _exit(127);
    }
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 0) < 0) _exit(127);
    execvp("ffmpeg", argv.data());
    _exit(127);
  }
  for (int fd : readEnds) ::close(fd);
  watch_ = std::make_unique<StallWatch>(pid_);
  for (std::size_t k = 0; k < writeEnds.size(); ++k) {
    feeds_.push_back(std::make_unique<Feed>(writeEnds[k], queueLimits[k], *watch_, [this] { return abandoning(); }));
  }
  return true;
}

FfmpegPipe::FfmpegPipe() = default;
FfmpegPipe::~FfmpegPipe() { finish(); }

bool FfmpegPipe::send(std::size_t input, std::vector<uint8_t>& bytes) {
  return input < feeds_.size() && feeds_[input]->send(bytes);
}

// Waits for ffmpeg to end and gives its status. A healthy ffmpeg stopped by a signal still has
// its queued frames to encode and the file to close, which on a busy machine takes as long as
// the machine makes it: it is given that time for as long as it works. Once a stop was asked
// for, an ffmpeg that has stalled (at once if it stopped taking its input) is ended by SIGKILL,
// which reaches it even when it has been stopped.
int FfmpegPipe::waitForExit(bool stalled) {
  StallWatch watch(pid_);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) return status;
    if (done < 0 && errno != EINTR) return -1;
    bool late = stalled || watch.stalled();
    if (abandoning() && late && !ended_) {
      ::kill(pid_, SIGKILL);
      ended_ = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ended_ ? 1 : kPollMs / 4));
  }
}

bool FfmpegPipe::finish() {
  bool taken = true;
  for (auto& feed : feeds_) taken = feed->close() && taken;
  feeds_.clear();
  if (pid_ <= 0) return false;
  int status = waitForExit(!taken);
  pid_ = -1;
  if (status < 0) failure_ = "could not be waited for";
  else if (ended_) failure_ = taken ? "stopped working and was ended" : "stopped reading and was ended";
  else if (WIFSIGNALED(status)) failure_ = "was killed by signal " + std::to_string(WTERMSIG(status));
  else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) failure_ = "could not be started";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) failure_ = "ended with code " + std::to_string(WEXITSTATUS(status));
  else if (!taken) failure_ = "stopped reading";
  return failure_.empty();
}

}  // namespace platform

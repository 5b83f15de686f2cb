#include "platform/host/picture/ffmpeg_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr int kPipeBytes = 1 << 20;  // the usual most an unprivileged process may ask for
constexpr std::size_t kMostQueued = 4;
}  // namespace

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

bool FfmpegPipe::start(const std::vector<std::string>& args, bool feed) {
  int fds[2] = {-1, -1};
  if (feed && pipe(fds) != 0) return false;
  signal(SIGPIPE, SIG_IGN);  // a stopped ffmpeg shows as a failed write, not as a signal
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (feed) {
      dup2(fds[0], 0);
      close(fds[0]);
      close(fds[1]);
    }
    std::vector<char*> argv;
    std::string name = "ffmpeg";
    argv.push_back(name.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("ffmpeg", argv.data());
    _exit(127);
  }
  if (feed) {
    close(fds[0]);
    // A frame is megabytes: with the default 64 KiB pipe the two processes would take turns
    // dozens of times a frame. Whatever size the system grants is fine.
    fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
    in_ = fdopen(fds[1], "wb");
    if (!in_) return false;
  }
  return true;
}

FfmpegPipe::~FfmpegPipe() { finish(); }

bool FfmpegPipe::write(const void* data, std::size_t bytes) {
  return in_ && std::fwrite(data, 1, bytes, in_) == bytes;
}

bool FfmpegPipe::send(std::vector<uint8_t>& bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!in_ || failed_) return false;
  if (!writer_.joinable()) writer_ = std::thread([this] { writeSent(); });
  changed_.wait(lock, [this] { return queued_.size() < kMostQueued || failed_; });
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

void FfmpegPipe::writeSent() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
    if (queued_.empty()) return;
    std::vector<uint8_t> bytes = std::move(queued_.front());
    queued_.pop_front();
    lock.unlock();
    bool ok = write(bytes.data(), bytes.size());
    lock.lock();
    if (!ok) {
      failed_ = true;
      queued_.clear();
    }
    spare_.push_back(std::move(bytes));
    changed_.notify_all();
  }
}

bool FfmpegPipe::finish() {
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    writer_.join();
  }
  if (in_) {
    std::fclose(in_);
    in_ = nullptr;
  }
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, 0);
  pid_ = -1;
  return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !failed_;
}

}  // namespace platform

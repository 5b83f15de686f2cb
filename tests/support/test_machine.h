// Helpers for running the program, or a piece of it, on the exact machine in a test.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "app/run.h"
#include "platform/pc/machine.h"
#include "platform/pc/gf1/sound_sink.h"

namespace testing_support {

// A fresh empty directory that is the current directory for the lifetime of the object.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/tidepool-test-XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Empty when a WAV file's header was completed: its RIFF and data sizes give the file's length
// and it holds some sound; otherwise what is wrong.
inline std::string wavHeaderProblem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (wav.size() <= 44) return "no sound after the header";
  auto le32 = [&](std::size_t at) {
    return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 | uint32_t(uint8_t(wav[at + 2])) << 16 |
           uint32_t(uint8_t(wav[at + 3])) << 24;
  };
  if (le32(4) != wav.size() - 8 || le32(40) != wav.size() - 44) {
    return "RIFF size " + std::to_string(le32(4)) + ", data size " + std::to_string(le32(40)) + " in a file of " +
           std::to_string(wav.size()) + " bytes";
  }
  return "";
}

struct RunResult {
  int exitCode = -1;
  std::string printed;
  std::vector<std::string> trace;  // the event column of each trace line
};

inline std::vector<std::string> readTraceEvents(const std::string& path) {
  std::vector<std::string> events;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) events.push_back(line);
  return events;
}

// Runs `body` (the program entry, or part of it) on an exact machine until it ends the
// process. `prepare` may add listeners or devices before the run.
inline RunResult runOnExactMachine(platform::MachineConfig config, const std::function<void()>& body,
                                     const std::function<void(platform::Machine&)>& prepare = {}) {
  std::string tracePath = std::filesystem::temp_directory_path() / ("tidepool-trace-" + std::to_string(getpid()) + ".txt");
  RunResult result;
  {
    platform::Machine machine(config);
    app::EventLog log;
    log.open(tracePath);
    log.follow(machine);
    if (prepare) {
      platform::MachineScope scope(machine);
      prepare(machine);
    }
    platform::RunEnd end = machine.run(body);
    using How = platform::RunEnd::How;
    result.exitCode = end.how == How::Exited ? end.exitCode : end.how == How::KeysRanOut ? app::kExitKeysRanOut : 0;
    result.printed = machine.printedText();
  }
  result.trace = readTraceEvents(tracePath);
  std::remove(tracePath.c_str());
  return result;
}

// "R=12 T=171.216 mode 13h" -> refresh 12 and event "mode 13h".
struct TraceLine {
  long long refresh;
  std::string event;
};
inline TraceLine parseTraceLine(const std::string& line) {
  TraceLine t{-1, ""};
  std::istringstream in(line);
  std::string r, time;
  in >> r >> time;
  t.refresh = std::atoll(r.c_str() + 2);
  std::getline(in, t.event);
  if (!t.event.empty() && t.event[0] == ' ') t.event.erase(0, 1);
  return t;
}

// FNV-1a over bytes, continuing from `h`: runs told apart by their pictures and sound.
constexpr uint64_t kFnvStart = 1469598103934665603ULL;
inline uint64_t fnv(uint64_t h, const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

// A sound sink that keeps everything it is given: interleaved stereo frames, their rate, and
// how far the device said it had rendered.
class FrameCollector : public platform::SoundSink {
 public:
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override {
    samples.insert(samples.end(), stereo, stereo + 2 * frames);
    rate = frameRate;
  }
  void renderedUpTo(platform::EmuTime t) override { rendered = t; }
  std::vector<float> samples;
  double rate = 0;
  platform::EmuTime rendered = -1;
};

}  // namespace testing_support

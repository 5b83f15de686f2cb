/*
 * Tests paths before a run and completes the sound and screenshot files after it. RunFiles builds
 * the outputs and registers them with the Run, which asks each for its problem() before starting
 * and calls finish() at the end. The Run keeps plain pointers to them, so the RunFiles has to live
 * until the run is finished. The card's sound reaches the sound file directly or through a gate,
 * and screenshots are fed as a frame listener.
 */
#include "app/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace app {

using namespace platform;

// wav_ opens with path_, not the emptied parameter; this relies on path_ being declared before
// wav_.
SoundFile::SoundFile(std::string path, SoundFormat format) : path_(std::move(path)), wav_(path_, format) {}

std::string SoundFile::problem() const { return wav_.ok() ? "" : "cannot write the sound file " + path_; }

bool SoundFile::finish(EmuTime) {
  // A second call repeats the first result without completing the file or printing the message
  // again.
  if (finished_) return written_;
  finished_ = true;
  written_ = wav_.ok() && wav_.finish();
  if (!written_) std::fprintf(stderr, "%s: could not write the sound file %s\n", programName().c_str(), path_.c_str());
  return written_;
}

std::string SoundFile::levelReport() const {
  const LevelMeter& m = wav_.levels();
  char text[160];
  std::snprintf(text, sizeof text, "peak %.1f dBFS, RMS %.1f dBFS, %.1f s at %d Hz", LevelMeter::dBFS(m.peak()),
                LevelMeter::dBFS(m.rms()), wav_.secondsWritten(), kOutputRate);
  // Copied out here because the loudness part reuses the same buffer; without a loudness meter the
  // report ends at the rate.
  std::string report = text;
  if (const LoudnessMeter* loudness = wav_.loudness()) {
    std::snprintf(text, sizeof text, ", integrated loudness %.1f LUFS, true peak %.1f dBTP", loudness->integratedLufs(),
                  loudness->truePeakDb());
    report += text;
  }
  return report;
}

std::string whyNotWritable(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(path);
  fs::file_status status = fs::status(p, ec);
  // A path that does not exist yet is no failure: the question then passes to the folder that
  // would hold it, "." for a bare name like x.wav.
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return "it is a folder";
    return access(path.c_str(), W_OK) == 0 ? "" : "it may not be written";
  }
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return "there is no folder " + folder.string();
  // Creating a file takes both write and search permission on its folder.
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "the folder " + folder.string() + " may not be written";
}

std::string specialKind(const std::string& path) {
  struct stat info;
  // A failed stat also gives "", so whyNotReadable goes on to its open and reports the system's
  // reason.
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a regular file";
}

std::string whyNotReadable(const std::string& path) {
  if (std::string kind = specialKind(path); !kind.empty()) return "it is " + kind;
  // Non-blocking: should the file have been swapped for a FIFO since, the open does not wait.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

std::string sharedOutput(const std::vector<std::pair<std::string, std::string>>& outputs) {
  namespace fs = std::filesystem;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const std::string& a = outputs[i].second;
      const std::string& b = outputs[j].second;
      if (a.empty() || b.empty() || a == "-" || b == "-") continue;
      // The same file under two names: one path once the links and dots are resolved, or, for
      // two that exist, one file (a hard link).
      std::error_code ea, eb, ee;
      fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea), cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
      // Plain equality still catches equal names when resolving fails; x.wav and ./x.wav match by
      // resolved path even before either exists.
      bool same = a == b || (!ea && !eb && ca == cb) || fs::equivalent(a, b, ee);
      if (same) return outputs[i].first + " and " + outputs[j].first + " both name " + b;
    }
  }
  return "";
}

// shots_ is declared first, so it takes its copy before the move empties the parameter.
ScreenshotFiles::ScreenshotFiles(std::vector<Screenshot> shots) : shots_(shots), writer_(std::move(shots)) {}

std::string ScreenshotFiles::problem() const {
  for (const Screenshot& s : shots_) {
    std::string why = whyNotWritable(s.path);
    if (!why.empty()) return "cannot write the screenshot " + s.path + ": " + why;
  }
  return "";
}

RunFiles::RunFiles(Run& run, const std::string& wavPath, const std::vector<Screenshot>& shots, bool flac,
                   std::function<bool()> soundFrom)
    : screenshots_(shots) {
  if (!wavPath.empty()) {
    sound_ = std::make_unique<SoundFile>(wavPath, flac ? SoundFormat::Flac : soundFormatFor(wavPath));
    SoundSink* sink = &sound_->wav();
    // A gate decides where the sound begins, so the set end time trims the file only when there is
    // none.
    if (soundFrom) {
      gate_ = std::make_unique<SoundGate>(*sink, std::move(soundFrom));
      sink = gate_.get();
    } else if (run.endAt() > 0) {
      // A run that ends at a set time (--seconds) ends its sound there, to the sample.
      keepSound(0, run.endAt());
    }
    run.addOutput(sound_.get(), sink);
  }
  run.addOutput(&screenshots_);
  run.addFrameListener(&screenshots_.writer());
}

void RunFiles::keepSound(EmuTime from, EmuTime to) {
  if (!sound_) return;
  // The 128-bit product keeps a long time multiplied by the rate from overflowing. Fractions are
  // dropped: at 48000 Hz, half a second gives sample 24000.
  auto sample = [](EmuTime t) { return int64_t(__int128(t) * kOutputRate / kUnitsPerSecond); };
  // An end of 0 becomes -1, which stands for no end, since sample 0 would be a real position.
  sound_->wav().keepOnly(sample(from), to > 0 ? sample(to) : -1);
}

}  // namespace app

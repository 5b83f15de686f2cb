#include "app/run_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace app {

using namespace platform;

SoundFile::SoundFile(std::string path, SoundFormat format) : path_(std::move(path)), wav_(path_, format) {}

std::string SoundFile::problem() const { return wav_.ok() ? "" : "cannot write the sound file " + path_; }

bool SoundFile::finish(EmuTime) {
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
  if (fs::exists(status)) {
    if (fs::is_directory(status)) return "it is a folder";
    return access(path.c_str(), W_OK) == 0 ? "" : "it may not be written";
  }
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) return "there is no folder " + folder.string();
  return access(folder.c_str(), W_OK | X_OK) == 0 ? "" : "the folder " + folder.string() + " may not be written";
}

ScreenshotFiles::ScreenshotFiles(std::vector<Screenshot> shots) : shots_(shots), writer_(std::move(shots)) {}

std::string ScreenshotFiles::problem() const {
  for (const Screenshot& s : shots_) {
    std::string why = whyNotWritable(s.path);
    if (!why.empty()) return "cannot write the screenshot " + s.path + ": " + why;
  }
  return "";
}

RunFiles::RunFiles(Run& run, const std::string& wavPath, const std::vector<Screenshot>& shots, bool flac)
    : screenshots_(shots) {
  if (!wavPath.empty()) {
    sound_ = std::make_unique<SoundFile>(wavPath, flac ? SoundFormat::Flac : soundFormatFor(wavPath));
    run.addOutput(sound_.get(), &sound_->wav());
  }
  run.addOutput(&screenshots_);
  run.addFrameListener(&screenshots_.writer());
}

}  // namespace app

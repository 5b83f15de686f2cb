#include "app/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/host/picture/ffmpeg_pipe.h"
#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/screenshot_writer.h"
#include "platform/host/picture/sharp_scaler.h"
#include "app/sound_hardware.h"
#include "platform/pc/machine.h"
#include "platform/host/picture/yuv_frame.h"

namespace platform {

namespace {

// The native rate as ffmpeg takes it: 25 175 000 dots / (800 × 449) per second.
constexpr const char* kNativeRate = "25175000/359200";
constexpr int kMixedFps = 60;
constexpr uint32_t kWeightUnit = 65536;  // weights of a mixed frame add up to about this
constexpr double kProgressEverySeconds = 0.25;
constexpr int kBarWidth = 30;

// Runs the program on `machine`; gives its exit code. `quietKeys`: the scripted keys may run
// out (a stretch ends before the show does), which then ends the run without a word.
int runProgramOn(Machine& machine, ProgramEntry entry, bool quietKeys) {
  if (!quietKeys) return machine.run(entry);
  return machine.run([entry] {
    try {
      entry();
    } catch (const KeysExhausted&) {
      throw ProcessExit{kExitKeysExhausted};
    }
  });
}

std::string clock(double seconds) {
  int s = int(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// How far the recorded stretch [from, to) has come; drawn only on a terminal.
class ProgressBar {
 public:
  ProgressBar(EmuTime from, EmuTime to, bool shown)
      : from_(from), total_(to - from), shown_(shown), started_(std::chrono::steady_clock::now()) {}
  void update(EmuTime t, bool force = false) {
    if (!shown_) return;
    double elapsed = secondsSince(started_);
    if (!force && elapsed - lastShown_ < kProgressEverySeconds) return;
    lastShown_ = elapsed;
    double done = total_ > 0 ? std::clamp(double(t - from_) / double(total_), 0.0, 1.0) : 1.0;
    double remaining = done > 0 ? elapsed * (1 - done) / done : 0;
    int filled = int(done * kBarWidth);
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kBarWidth - filled), '-');
    std::fprintf(stderr, "\rrecording [%s] %3d%%  elapsed %s  remaining %s ", bar.c_str(), int(done * 100),
                 clock(elapsed).c_str(), clock(remaining).c_str());
    std::fflush(stderr);
  }
  void end() {
    if (!shown_) return;
    update(from_ + total_, true);
    std::fputc('\n', stderr);
  }
  double elapsed() const { return secondsSince(started_); }

 private:
  static double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
  EmuTime from_;
  EmuTime total_;
  bool shown_;
  std::chrono::steady_clock::time_point started_;
  double lastShown_ = -1;
};

// Every refresh, scaled and sent to ffmpeg: one frame per refresh, or at 60 frames per second
// each frame the mix of the refreshes it overlaps, weighted by the time they overlap it.
class FrameEncoder : public FrameListener {
 public:
  // Records the refreshes of [from, to); `from` is the start of a refresh.
  FrameEncoder(FfmpegPipe& pipe, bool mixed, ProgressBar& progress, EmuTime from, EmuTime to)
      : pipe_(pipe), mixed_(mixed), progress_(progress), from_(from), to_(to), scaler_(kRecordWidth, kRecordHeight) {}

  void onRefreshEnd(int64_t refresh, const VgaPicture& native) override {
    if (refresh < nextRefresh_) return;  // the last refresh, ended early by the exit, is counted once
    nextRefresh_ = refresh + 1;
    if (refresh * kRefreshPeriod < from_) return;
    // The stretch is over: the program ends here, as if it had exited.
    if (refresh * kRefreshPeriod >= to_) throw ProcessExit{0};
    toRgb(native, picture_);
    const RgbFrame& picture = picture_;
    EmuTime end = std::min((refresh + 1) * kRefreshPeriod, to_);
    progress_.update(end);
    if (!mixed_) {
      emit(picture);
      return;
    }
    EmuTime start = refresh * kRefreshPeriod;
    while (start < end) {
      EmuTime frameEnd = frameStart(frame_ + 1);
      EmuTime until = std::min(end, frameEnd);
      uint64_t weight = uint64_t(__int128(until - start) * kWeightUnit / (frameEnd - frameStart(frame_)));
      mix_.add(picture, uint32_t(std::max<uint64_t>(weight, 1)));
      start = until;
      if (until == frameEnd) {
        mix_.take(mixed);
        emit(mixed);
        ++frame_;
      }
    }
  }
  // The frame under way at the end of the run, if any.
  void finish() {
    if (mixed_ && !mix_.empty()) {
      mix_.take(mixed);
      emit(mixed);
    }
  }
  bool ok() const { return ok_; }
  int64_t frames() const { return written_; }

 private:
  EmuTime frameStart(int64_t k) const { return from_ + EmuTime(__int128(k) * kUnitsPerSecond / kMixedFps); }
  void emit(const RgbFrame& picture) {
    scaler_.scale(picture, scaled_);
    rgbToYuv420(scaled_, kRecordWidth, kRecordHeight, yuv_);
    if (ok_ && !pipe_.send(yuv_)) ok_ = false;
    ++written_;
  }

  FfmpegPipe& pipe_;
  bool mixed_;
  ProgressBar& progress_;
  EmuTime from_, to_;
  SharpScaler scaler_;
  PictureMix mix_;
  RgbFrame picture_;  // the refresh in host colours
  RgbFrame mixed;
  std::vector<uint32_t> scaled_;
  std::vector<uint8_t> yuv_;
  int64_t nextRefresh_ = 0;
  int64_t frame_ = 0;
  int64_t written_ = 0;
  bool ok_ = true;
};

// The frames arrive as BT.709 studio-range 4:2:0 (platform/host/picture/yuv_frame.h); the stream says so.
const std::vector<std::string> kColourTags = {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                                              "-color_trc", "bt709"};

std::vector<std::string> videoCodec(const std::string& container) {
  std::vector<std::string> codec;
  if (container == "webm") codec = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "24", "-b:v", "0"};
  else codec = {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16"};
  codec.insert(codec.end(), kColourTags.begin(), kColourTags.end());
  return codec;
}

std::vector<std::string> audioCodec(const std::string& container) {
  if (container == "webm") return {"-c:a", "libopus", "-b:a", "192k"};
  return {"-c:a", "aac", "-b:a", "256k"};
}

// The start of the refresh in which `point` is first reached, from an event log; -1 if never.
EmuTime findInTrace(const std::string& path, const StartPoint& point) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    long long refresh = 0;
    int eventAt = 0;
    if (std::sscanf(line.c_str(), "R=%lld T=%*s %n", &refresh, &eventAt) < 1 || eventAt == 0) continue;
    if (point.reachedBy(line.substr(std::size_t(eventAt)))) return EmuTime(refresh) * kRefreshPeriod;
  }
  return -1;
}

}  // namespace

std::string recordingContainer(const std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "mkv" || ext == "mp4" || ext == "webm" ? ext : "";
}

int runRecording(const LaunchOptions& options, ProgramEntry entry) {
  if (!ffmpegAvailable()) {
    std::fprintf(stderr, "tidepool: --record needs the ffmpeg program (Debian package ffmpeg)\n");
    return 1;
  }
  const std::string& path = options.recordPath;
  std::string container = recordingContainer(path);
  std::string videoPart = path + ".video.mkv";
  std::string soundPart = path + ".sound.wav";

  // The machine is deterministic: a first run without pictures or files measures the show, so
  // that the progress bar knows how far the recording has come, and finds where a stretch
  // that starts at a scene or a cue begins (from its event log).
  EmuTime from = 0, to = 0;
  const bool stretch = options.recordStart.has_value();
  {
    MachineConfig quiet = options.machine;
    std::string log = path + ".events.txt";
    quiet.tracePath = options.recordStart ? log : "";
    quiet.mirrorPrintToStdout = false;
    int code = 0;
    {
      Machine machine(quiet);
      CardOptions card = options.card;
      card.wavPath.clear();
      SoundHardware sound(machine, card);
      code = runProgramOn(machine, entry, stretch);
      to = machine.now();
    }
    if (options.recordStart) {
      from = findInTrace(log, *options.recordStart);
      std::remove(log.c_str());
    }
    // A stretch may end where the show waits for a key the script does not have.
    if (stretch && code == kExitKeysExhausted && from >= 0) code = 0;
    if (code != 0) return code;
    if (from < 0) {
      std::fprintf(stderr, "tidepool: the show never reaches the start given with --scene or --from-cue\n");
      return 1;
    }
    if (options.recordSeconds > 0) to = std::min(to, from + EmuTime(options.recordSeconds) * kUnitsPerSecond);
  }

  Machine machine(options.machine);
  CardOptions card = options.card;
  card.wavPath = soundPart;
  SoundHardware sound(machine, card);
  if (!sound.ok()) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    return 1;
  }
  FfmpegPipe video;
  std::string size = std::to_string(kRecordWidth) + "x" + std::to_string(kRecordHeight);
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                   "-s", size, "-framerate", options.recordFps == kMixedFps ? "60" : kNativeRate,
                                   "-i", "-"};
  for (const std::string& a : videoCodec(container)) args.push_back(a);
  args.push_back(videoPart);
  if (!video.start(args, true)) {
    std::fprintf(stderr, "tidepool: cannot start ffmpeg\n");
    return 1;
  }
  ProgressBar progress(from, to, !options.quiet && isatty(STDERR_FILENO));
  FrameEncoder encoder(video, options.recordFps == kMixedFps, progress, from, to);
  machine.addFrameListener(&encoder);
  ScreenshotWriter screenshots(options.screenshots);
  machine.addFrameListener(&screenshots);
  int code = runProgramOn(machine, entry, stretch);
  if (stretch && code == kExitKeysExhausted) code = 0;
  encoder.finish();
  bool soundOk = sound.finish(machine.now());
  bool videoOk = video.finish() && encoder.ok();
  progress.end();
  bool muxed = false;
  // The sound of the stretch alone, to the sample: the run's sound file begins at the start of
  // the show.
  auto sample = [](EmuTime t) { return std::to_string(int64_t(__int128(t) * kOutputRate / kUnitsPerSecond)); };
  const std::vector<std::string> soundCut = {
      "-af", "atrim=start_sample=" + sample(from) + ":end_sample=" + sample(to) + ",asetpts=PTS-STARTPTS"};
  if (soundOk && videoOk) {
    FfmpegPipe mux;
    std::vector<std::string> margs = {"-hide_banner", "-loglevel", "error", "-y", "-i", videoPart, "-i", soundPart,
                                      "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    margs.insert(margs.end(), soundCut.begin(), soundCut.end());
    for (const std::string& a : audioCodec(container)) margs.push_back(a);
    if (container == "mp4") margs.insert(margs.end(), {"-movflags", "+faststart"});
    margs.push_back(path);
    muxed = mux.start(margs, false) && mux.finish();
  }
  std::remove(videoPart.c_str());
  // With --wav the sound of the recording is kept there as well.
  std::error_code failed;
  if (soundOk && !options.card.wavPath.empty()) {
    if (from == 0 && options.card.wavPath != "-") {
      std::filesystem::copy_file(soundPart, options.card.wavPath, std::filesystem::copy_options::overwrite_existing, failed);
    } else {
      FfmpegPipe cut;
      std::vector<std::string> cargs = {"-hide_banner", "-loglevel", "error", "-y", "-i", soundPart};
      cargs.insert(cargs.end(), soundCut.begin(), soundCut.end());
      cargs.insert(cargs.end(), {"-c:a", "pcm_s16le", "-f", "wav", options.card.wavPath == "-" ? "pipe:1" : options.card.wavPath});
      failed = std::make_error_code(std::errc::io_error);
      if (cut.start(cargs, false) && cut.finish()) failed.clear();
    }
    if (failed) std::fprintf(stderr, "tidepool: could not write the sound file %s\n", options.card.wavPath.c_str());
  }
  std::remove(soundPart.c_str());
  screenshots.reportMissing();
  if (!muxed) {
    std::fprintf(stderr, "tidepool: ffmpeg could not write %s\n", path.c_str());
    return 1;
  }
  double seconds = double(toMicroseconds(to - from)) / 1e6;
  std::fprintf(stderr, "tidepool: recorded %s: %.1f s of show, %lld frames, in %.1f s (%.1fx real time)\n", path.c_str(),
               seconds, static_cast<long long>(encoder.frames()), progress.elapsed(), seconds / progress.elapsed());
  return code;
}

}  // namespace platform

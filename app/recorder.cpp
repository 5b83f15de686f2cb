#include "app/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/host/picture/ffmpeg_pipe.h"
#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/screenshot_writer.h"
#include "platform/host/picture/sharp_scaler.h"
#include "app/run_outputs.h"
#include "app/sound_hardware.h"
#include "platform/host/sound/audio_levels.h"
#include "platform/host/sound/wav_sound_output.h"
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
// ffmpeg's inputs: the pictures, which may hold the show back a few frames, and the sound,
// which is small and must never wait behind the pictures.
constexpr std::size_t kVideoInput = 0;
constexpr std::size_t kSoundInput = 1;
constexpr std::size_t kFramesQueued = 4;
constexpr std::size_t kSoundUnqueued = 0;

std::string clock(double seconds) {
  int s = int(seconds + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

class ProgressBar {
 public:
  // `shown`: drawn at all (on a terminal, without --quiet).
  ProgressBar(EmuTime total, bool shown) : total_(total), shown_(shown), started_(std::chrono::steady_clock::now()) {}
  void update(EmuTime t, bool force = false) {
    if (!shown_) return;
    double elapsed = secondsSince(started_);
    if (!force && elapsed - lastShown_ < kProgressEverySeconds) return;
    lastShown_ = elapsed;
    double done = total_ > 0 ? std::min(1.0, double(t) / double(total_)) : 1.0;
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
    update(total_, true);
    std::fputc('\n', stderr);
  }
  // Ends the bar's line where it stands, for a message after it.
  void breakLine() {
    if (shown_) std::fputc('\n', stderr);
  }
  double elapsed() const { return secondsSince(started_); }

 private:
  static double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
  EmuTime total_;
  bool shown_;
  std::chrono::steady_clock::time_point started_;
  double lastShown_ = -1;
};

// The part of the show recorded: from the start of a refresh to a time, or to the end.
struct Stretch {
  static constexpr EmuTime kToTheEnd = -1;
  EmuTime from = 0;
  EmuTime to = kToTheEnd;

  bool endsBy(EmuTime t) const { return to != kToTheEnd && t >= to; }
  EmuTime clip(EmuTime t) const { return endsBy(t) ? to : t; }
};

// The frame at which a stretch of the show is over, which ends the run there as if the program
// had exited; added after the listeners that record, so that they have that refresh.
class StretchEnd : public FrameListener {
 public:
  explicit StretchEnd(const Stretch& stretch) : stretch_(stretch) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t refresh, const VgaPicture&) override {
    if (stretch_.endsBy((refresh + 1) * kRefreshPeriod)) throw ProcessExit{0};
  }

 private:
  const Stretch& stretch_;
};

// Every refresh of the stretch, scaled and sent to ffmpeg: one frame per refresh that begins
// in it, or at 60 frames per second each frame the mix of the refreshes it overlaps, weighted
// by the time they overlap it. An ffmpeg that has stopped reading stops the machine at its
// next step.
class FrameEncoder : public FrameListener {
 public:
  // `soundUpToNow` sends the sound up to the present down its pipe before each frame, so that
  // the pictures never run ahead of the sound in the pipes: ffmpeg, waiting for the one, must
  // not leave the other's pipe full for good.
  FrameEncoder(Machine& machine, FfmpegPipe& pipe, bool mixed, const Stretch& stretch, ProgressBar& progress,
               std::function<void()> soundUpToNow)
      : machine_(machine), pipe_(pipe), mixed_(mixed), stretch_(stretch), progress_(progress),
        soundUpToNow_(std::move(soundUpToNow)), scaler_(kRecordWidth, kRecordHeight) {}

  void onRefreshEnd(int64_t refresh, const VgaPicture& native) override {
    if (refresh < nextRefresh_ || !ok_) return;  // the last refresh, ended early by the exit, is counted once
    nextRefresh_ = refresh + 1;
    EmuTime start = refresh * kRefreshPeriod;
    if (start < stretch_.from || stretch_.endsBy(start)) return;
    toRgb(native, picture_);
    const RgbFrame& picture = picture_;
    EmuTime end = stretch_.clip((refresh + 1) * kRefreshPeriod);
    progress_.update(end - stretch_.from);
    if (!mixed_) {
      emit(picture);
      return;
    }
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
    if (mixed_ && !mix_.empty() && ok_) {
      mix_.take(mixed);
      emit(mixed);
    }
  }
  bool ok() const { return ok_; }
  int64_t frames() const { return written_; }

 private:
  EmuTime frameStart(int64_t k) const { return stretch_.from + EmuTime(__int128(k) * kUnitsPerSecond / kMixedFps); }
  void emit(const RgbFrame& picture) {
    soundUpToNow_();
    scaler_.scale(picture, scaled_);
    rgbToYuv420(scaled_, kRecordWidth, kRecordHeight, yuv_);
    if (!pipe_.send(kVideoInput, yuv_)) {
      ok_ = false;
      machine_.stop(1);
      return;
    }
    ++written_;
  }

  Machine& machine_;
  FfmpegPipe& pipe_;
  bool mixed_;
  const Stretch& stretch_;
  ProgressBar& progress_;
  std::function<void()> soundUpToNow_;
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

// The card's output at 48 kHz stereo, 16-bit little-endian like the WAV file, down ffmpeg's
// second pipe.
class SoundEncoder : public ResampledSound {
 public:
  SoundEncoder(Machine& machine, FfmpegPipe& pipe) : machine_(machine), pipe_(pipe) {}
  bool ok() const { return ok_; }

 protected:
  void deliver(const float* stereo, std::size_t frames) override {
    if (!ok_ || frames == 0) return;
    pcm_.resize(frames * 2);
    toPcm16(stereo, pcm_.size(), pcm_.data(), levels_);
    const auto* bytes = reinterpret_cast<const uint8_t*>(pcm_.data());  // little-endian, as in the WAV file
    bytes_.assign(bytes, bytes + pcm_.size() * sizeof(int16_t));
    if (!pipe_.send(kSoundInput, bytes_)) {
      ok_ = false;
      machine_.stop(1);
    }
  }

 private:
  Machine& machine_;
  FfmpegPipe& pipe_;
  std::vector<int16_t> pcm_;
  LevelMeter levels_;
  std::vector<uint8_t> bytes_;
  bool ok_ = true;
};

// The frames arrive as BT.709 studio-range 4:2:0 (platform/host/picture/yuv_frame.h); the stream says so.
const std::vector<std::string> kColourTags = {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709",
                                              "-color_trc", "bt709"};

std::vector<std::string> videoCodec(const std::string& container) {
  std::vector<std::string> codec;
  if (container == "webm") codec = {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1", "-crf", "24", "-b:v", "0"};
  // The fastest preset: measured on exact frames of the show, the "veryfast" preset encoded below
  // real time on about two cores, "superfast" at about 2 to 3 times, this one at 4 to 7 times;
  // the show's flat colours and sharp edges keep an SSIM above 0.998 at CRF 18, for files two to
  // three times the size (bench/record_settings.sh measures the choices). One encoder thread
  // per core: x264 left to choose its own took a third to a half longer.
  else {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    codec = {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "animation", "-crf", "18", "-threads", std::to_string(cores)};
  }
  codec.insert(codec.end(), kColourTags.begin(), kColourTags.end());
  return codec;
}

std::vector<std::string> audioCodec(const std::string& container) {
  if (container == "webm") return {"-c:a", "libopus", "-b:a", "192k"};
  return {"-c:a", "aac", "-b:a", "256k"};
}

}  // namespace

std::string recordingContainer(const std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == "mkv" || ext == "mp4" || ext == "webm" ? ext : "";
}

namespace {
// ffmpeg's name for each container.
std::string muxerName(const std::string& container) { return container == "mkv" ? "matroska" : container; }
}  // namespace

int runRecording(const LaunchOptions& options, ProgramEntry entry) {
  if (!ffmpegAvailable()) {
    std::fprintf(stderr, "tidepool: --record needs the ffmpeg program (Debian package ffmpeg)\n");
    return 1;
  }
  const std::string& path = options.recordPath;
  std::string container = recordingContainer(path);
  stopRunsOnSignals();

  // The machine is deterministic: a first run without pictures or files measures the show, so
  // that the progress bar knows how far the recording has come, and finds where a stretch that
  // starts at a scene or a cue begins: at the start of the refresh in which it is reached.
  // Both runs end where the stretch does. The scripted keys may run out after the stretch has
  // begun: the stretch ends there.
  const std::optional<StartPoint>& start = options.recordStart;
  Stretch stretch;
  EmuTime measured = 0;  // where the first run ended
  {
    MachineConfig quiet = options.machine;
    quiet.tracePath.clear();
    quiet.mirrorPrintToStdout = false;
    quiet.quietWhenKeysRunOut = start.has_value();
    Machine machine(quiet);
    CardOptions card = options.card;
    card.wavPath.clear();
    SoundHardware sound(machine, card);
    bool reached = !start;
    if (start) {
      machine.setEventObserver([&](const std::string& event) {
        if (reached || !start->reachedBy(event)) return;
        reached = true;
        stretch.from = machine.refresh() * kRefreshPeriod;
        if (options.recordSeconds > 0) stretch.to = stretch.from + options.recordSeconds * kUnitsPerSecond;
      });
    }
    StretchEnd end(stretch);
    machine.addFrameListener(&end);
    int code = machine.run(entry);
    if (code == kExitKeysExhausted && start) {
      if (reached) code = 0;
      else std::fprintf(stderr, "\ntidepool: the program waits for a key and --keys has none left\n");
    }
    if (code == 0 && !reached) {
      std::fprintf(stderr, "tidepool: the show never reaches the start given with --scene or --from-cue\n");
      return 1;
    }
    if (code != 0) {
      // The show's own message (a missing data file), said once, as the recording would have.
      std::fputs(machine.printedText().c_str(), stdout);
      std::fflush(stdout);
      if (int signal = Machine::stopSignal()) std::fprintf(stderr, "\ntidepool: stopped by SIG%s\n", sigabbrev_np(signal));
      return code;
    }
    measured = machine.now();
  }

  MachineConfig config = options.machine;
  config.quietWhenKeysRunOut = start.has_value();
  Machine machine(config);
  if (!options.machine.tracePath.empty() && !machine.trace().enabled()) {
    std::fprintf(stderr, "tidepool: cannot write the trace file %s\n", options.machine.tracePath.c_str());
    return 1;
  }
  FfmpegPipe ffmpeg;
  SoundEncoder soundEncoder(machine, ffmpeg);
  SoundHardware sound(machine, options.card, &soundEncoder);
  if (!sound.ok()) {
    std::fprintf(stderr, "tidepool: %s\n", sound.error().c_str());
    return 1;
  }
  // The sound of the stretch alone, to the sample, in the recording and in the WAV file.
  auto sample = [](EmuTime t) { return int64_t(__int128(t) * kOutputRate / kUnitsPerSecond); };
  int64_t lastSample = stretch.to == Stretch::kToTheEnd ? -1 : sample(stretch.to);
  soundEncoder.keepOnly(sample(stretch.from), lastSample);
  sound.keepOnly(sample(stretch.from), lastSample);
  // Both inputs are raw and fully described: ffmpeg must not wait for seconds of one of them
  // to probe it while the other's pipe is full.
  std::string size = std::to_string(kRecordWidth) + "x" + std::to_string(kRecordHeight);
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size,
                                   "-framerate", options.recordFps == kMixedFps ? "60" : kNativeRate,
                                   "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:" + std::to_string(FfmpegPipe::kFirstInputFd + kVideoInput),
                                   "-f", "s16le", "-ar", std::to_string(kOutputRate), "-ac", "2",
                                   "-thread_queue_size", "4096", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:" + std::to_string(FfmpegPipe::kFirstInputFd + kSoundInput),
                                   "-map", "0:v", "-map", "1:a"};
  for (const std::string& a : videoCodec(container)) args.push_back(a);
  for (const std::string& a : audioCodec(container)) args.push_back(a);
  if (container == "mp4") args.insert(args.end(), {"-movflags", "+faststart"});
  // "file:" makes any name a file name: one beginning with "-" is no option, one with a colon
  // no protocol.
  args.insert(args.end(), {"-f", muxerName(container), "file:" + path});
  if (!ffmpeg.start(args, {kFramesQueued, kSoundUnqueued})) {
    std::fprintf(stderr, "tidepool: cannot start ffmpeg to record %s\n", path.c_str());
    return 1;
  }
  ProgressBar progress(stretch.clip(measured) - stretch.from, !options.quiet && isatty(STDERR_FILENO));
  auto soundUpToNow = [&] {
    if (sound.card()) sound.card()->advanceTo(machine.now());
    soundEncoder.convertNow();
  };
  FrameEncoder encoder(machine, ffmpeg, options.recordFps == kMixedFps, stretch, progress, soundUpToNow);
  machine.addFrameListener(&encoder);
  ScreenshotWriter screenshots(options.screenshots);
  machine.addFrameListener(&screenshots);
  StretchEnd end(stretch);
  machine.addFrameListener(&end);
  int code = machine.run(entry);
  if (code == kExitKeysExhausted && start) code = 0;
  bool streaming = encoder.ok() && soundEncoder.ok();
  encoder.finish();
  sound.finish(machine.now());  // the rest of the sound, into the WAV file and the pipe
  soundEncoder.drain();
  bool recorded = ffmpeg.finish() && streaming && encoder.ok() && soundEncoder.ok();
  if (streaming) progress.end();
  else progress.breakLine();
  if (!recorded) {
    std::string why = ffmpeg.failure().empty() ? "stopped reading" : ffmpeg.failure();
    std::fprintf(stderr, "tidepool: could not record %s: ffmpeg %s; the file is incomplete\n", path.c_str(), why.c_str());
    if (code == 0 || !streaming) code = 1;
  }
  code = finishOutputs(code, machine, sound, screenshots);
  if (code != 0) return code;
  double seconds = double(toMicroseconds(stretch.clip(machine.now()) - stretch.from)) / 1e6;
  std::fprintf(stderr, "tidepool: recorded %s: %.1f s of show, %lld frames, in %.1f s (%.1fx real time)\n", path.c_str(),
               seconds, static_cast<long long>(encoder.frames()), progress.elapsed(), seconds / progress.elapsed());
  return code;
}

}  // namespace platform

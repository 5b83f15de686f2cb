#include "app/recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/host/picture/ffmpeg_pipe.h"
#include "platform/host/picture/frame_maker.h"
#include "platform/host/picture/picture_mix.h"
#include "platform/host/picture/screenshot_writer.h"
#include "app/run_files.h"
#include "platform/host/sound/audio_levels.h"
#include "platform/host/sound/wav_sound_output.h"
#include "platform/pc/machine.h"

namespace app {

using namespace platform;

namespace {

// The native rate as ffmpeg takes it: 25 175 000 dots / (800 × 449) per second.
constexpr const char* kNativeRate = "25175000/359200";
constexpr int kMixedFps = 60;
constexpr uint32_t kWeightUnit = 65536;  // weights of a mixed frame add up to about this
constexpr int kBarWidth = 30;
// ffmpeg's inputs: the pictures, which may hold the show back a few frames, and the sound,
// which is small and must never wait behind the pictures.
constexpr std::size_t kVideoInput = 0;
constexpr std::size_t kSoundInput = 1;
constexpr std::size_t kFramesQueued = 4;
constexpr std::size_t kSoundUnqueued = 0;

// The recording's progress: how far the stretch has come, the time spent and the time left.
void showProgress(Progress& progress, double done, bool force = false) {
  double elapsed = progress.elapsed();
  double remaining = done > 0 ? elapsed * (1 - done) / done : 0;
  int filled = int(done * kBarWidth);
  std::string bar(std::size_t(filled), '#');
  bar.append(std::size_t(kBarWidth - filled), '-');
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", int(done * 100));
  progress.show("recording [" + bar + "] " + percent + "  elapsed " + minutesAndSeconds(elapsed) + "  remaining " +
                    minutesAndSeconds(remaining),
                force);
}

// The part of the show recorded: from the start of a refresh to a time, or to the end.
struct Stretch {
  static constexpr EmuTime kToTheEnd = -1;
  EmuTime from = 0;
  EmuTime to = kToTheEnd;

  bool endsBy(EmuTime t) const { return to != kToTheEnd && t >= to; }
  EmuTime clip(EmuTime t) const { return endsBy(t) ? to : t; }
};

// The frame at which a stretch of the show is over, which ends the run there, well; added
// after the listeners that record, so that they have that refresh.
class StretchEnd : public FrameListener {
 public:
  StretchEnd(Run& run, const Stretch& stretch) : run_(run), stretch_(stretch) {}
  bool wantsPictures() const override { return false; }
  void onRefreshEnd(int64_t refresh, const VgaPicture&) override {
    if (stretch_.endsBy((refresh + 1) * kRefreshPeriod)) run_.stop(0);
  }

 private:
  Run& run_;
  const Stretch& stretch_;
};

// ffmpeg, started when the stretch's first frame or sound is sent: a run stopped before then
// leaves no file at all (ffmpeg writes the container's header as it starts, which no player
// takes for a recording). Once a stop is asked for, no write waits on an ffmpeg that has stopped
// reading.
class Encoding {
 public:
  explicit Encoding(std::vector<std::string> args) : args_(std::move(args)) {
    pipe_.abandonWhen([] { return stopSignalPending() != 0; });
  }
  bool send(std::size_t input, std::vector<uint8_t>& bytes) {
    if (!began_) {
      began_ = true;
      startFailed_ = !pipe_.start(args_, {kFramesQueued, kSoundUnqueued});
    }
    return !startFailed_ && pipe_.send(input, bytes);
  }
  bool began() const { return began_ && !startFailed_; }
  bool startFailed() const { return startFailed_; }
  FfmpegPipe& pipe() { return pipe_; }

 private:
  std::vector<std::string> args_;
  FfmpegPipe pipe_;
  bool began_ = false;
  bool startFailed_ = false;
};

// Every refresh of the stretch, scaled and sent to ffmpeg: one frame per refresh that begins
// in it, or at 60 frames per second each frame the mix of the refreshes it overlaps, weighted
// by the time they overlap it. The frames are scaled and converted beside the machine
// (platform/host/picture/frame_maker.h), in order, and go down the pipe from there. An ffmpeg
// that has stopped reading stops the machine at its next frame.
class FrameEncoder : public FrameListener {
 public:
  // `soundUpToNow` sends the sound up to the present down its pipe before each frame, so that
  // the pictures never run ahead of the sound in the pipes: ffmpeg, waiting for the one, must
  // not leave the other's pipe full for good.
  FrameEncoder(Run& run, Encoding& pipe, bool mixed, const Stretch& stretch, EmuTime length,
               std::function<void()> soundUpToNow)
      : run_(run), pipe_(pipe), mixed_(mixed), stretch_(stretch), length_(length),
        soundUpToNow_(std::move(soundUpToNow)),
        maker_(kRecordWidth, kRecordHeight, recordingBands(),
               [this](std::vector<uint8_t>& frame) { return pipe_.send(kVideoInput, frame); }) {}

  // Pictures from the stretch's first refresh on: each refresh takes its own (it begins inside a
  // wait, or a wait follows in it), and rendering every refresh of the fast-forward to the
  // stretch would cost several times the emulation.
  bool wantsPictures() const override { return run_.machine().refresh() * kRefreshPeriod >= stretch_.from; }
  void onRefreshEnd(int64_t refresh, const VgaPicture& native) override {
    if (refresh < nextRefresh_ || !ok_) return;  // the last refresh, ended early by the exit, is counted once
    nextRefresh_ = refresh + 1;
    EmuTime start = refresh * kRefreshPeriod;
    if (start < stretch_.from || stretch_.endsBy(start)) return;
    toRgb(native, picture_);
    const RgbFrame& picture = picture_;
    EmuTime end = stretch_.clip((refresh + 1) * kRefreshPeriod);
    showProgress(run_.progress(), length_ > 0 ? std::min(1.0, double(end - stretch_.from) / double(length_)) : 1.0);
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
  // The frame under way at the end of the run, if any, and every frame still being made.
  void finish() {
    if (mixed_ && !mix_.empty() && ok_) {
      mix_.take(mixed);
      emit(mixed);
    }
    if (!maker_.finish()) ok_ = false;
  }
  bool ok() const { return ok_ && maker_.ok(); }
  int64_t frames() const { return written_; }

 private:
  EmuTime frameStart(int64_t k) const { return stretch_.from + EmuTime(__int128(k) * kUnitsPerSecond / kMixedFps); }
  void emit(const RgbFrame& picture) {
    soundUpToNow_();
    if (!maker_.submit(picture)) {
      ok_ = false;
      run_.stop(kExitFailure);
      return;
    }
    ++written_;
  }

  Run& run_;
  Encoding& pipe_;
  bool mixed_;
  const Stretch& stretch_;
  EmuTime length_;
  std::function<void()> soundUpToNow_;
  PictureMix mix_;
  RgbFrame picture_;  // the refresh in host colours
  RgbFrame mixed;
  int64_t nextRefresh_ = 0;
  int64_t frame_ = 0;
  int64_t written_ = 0;
  bool ok_ = true;
  FrameMaker maker_;  // last: its thread delivers into the pipe until finish()
};

// The card's output at 48 kHz stereo, 16-bit little-endian like the WAV file, down ffmpeg's
// second pipe.
class SoundEncoder : public ResampledSound {
 public:
  SoundEncoder(Run& run, Encoding& pipe) : run_(run), pipe_(pipe) {}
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
      run_.stop(kExitFailure);
    }
  }

 private:
  Run& run_;
  Encoding& pipe_;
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
  // at CRF 18, for files two to three times the size, the SSIM against the exact frames is
  // 0.996 over the whole show, from 0.987 to 0.9995 scene by scene, the sine dots' fine moving
  // texture 0.994; there CRF 11 reaches 0.998, for files about 2.4 times the size
  // (bench/record_settings.sh and bench/record_speed.sh measure them). One encoder thread per
  // core: x264 left to choose its own took a third to a half longer.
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


// The machine is deterministic: a first run without pictures or files measures the show, so
// that the progress knows how far the recording has come, and finds where a stretch that
// starts at a scene or a cue begins: at the start of the refresh in which it is reached. Both
// runs end where the stretch does. The scripted keys may run out after the stretch has begun:
// the stretch ends there. Gives the exit code of a measure that failed, 0 otherwise.
int measure(const LaunchOptions& options, ProgramEntry entry, Stretch& stretch, EmuTime& measured) {
  const std::optional<StartPoint>& start = options.recordStart;
  RunSettings settings = runSettings(options);
  settings.tracePath.clear();
  settings.mirrorPrint = false;
  settings.quietWhenKeysRunOut = true;
  Run run(settings);
  bool reached = !start;
  if (!start && options.recordSeconds > 0) stretch.to = options.recordSeconds * kUnitsPerSecond;
  if (start) {
    run.whenReached(*start, [&] {
      reached = true;
      stretch.from = run.machine().refresh() * kRefreshPeriod;
      if (options.recordSeconds > 0) stretch.to = stretch.from + options.recordSeconds * kUnitsPerSecond;
    });
  }
  StretchEnd end(run, stretch);
  run.addFrameListener(&end);
  int code = run.run(entry);
  bool bounded = start || options.recordSeconds > 0;
  if (run.keysRanOut()) {
    if (bounded && reached) code = 0;
    else run.keysHaveRunOut();
  }
  if (code == 0 && !reached) {
    run.say("the show never reaches the start given with --scene or --from-cue");
    return kExitFailure;
  }
  if (code != 0) {
    // The show's own message (a missing data file), said once, as the recording would have.
    std::fputs(run.machine().printedText().c_str(), stdout);
    std::fflush(stdout);
    if (run.stopSignal()) {
      run.say("stopped by " + signalName(run.stopSignal()) + " before the recording began: no file was written", true);
    }
    if (code == kExitTimeLimit) {
      std::string when = minutesAndSeconds(double(toMicroseconds(settings.timeLimit)) / 1e6);
      std::string began = reached && start ? ", which began at " + minutesAndSeconds(double(toMicroseconds(stretch.from)) / 1e6) : "";
      run.say("nothing recorded: the time limit (--time-limit) ends the run at " + when +
              " of emulated time, before the end of the stretch" + began +
              "; a recording is made only of a run that ends (give --seconds, or a later --time-limit)");
    }
    return code;
  }
  measured = run.machine().now();
  return 0;
}

// ffmpeg's command line: both inputs raw and fully described, so that ffmpeg need not wait for
// seconds of one of them to probe it while the other's pipe is full.
std::vector<std::string> ffmpegArguments(const LaunchOptions& options) {
  std::string container = recordingContainer(options.recordPath);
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
  args.insert(args.end(), {"-f", muxerName(container), "file:" + options.recordPath});
  return args;
}

}  // namespace

int runRecording(const LaunchOptions& options, ProgramEntry entry) {
  if (!ffmpegAvailable()) {
    std::fprintf(stderr, "%s: --record needs the ffmpeg program (Debian package ffmpeg)\n", programName().c_str());
    return kExitFailure;
  }
  const std::string& path = options.recordPath;
  if (std::string why = whyNotWritable(path); !why.empty()) {
    std::fprintf(stderr, "%s: cannot write the recording %s: %s\n", programName().c_str(), path.c_str(), why.c_str());
    return kExitFailure;
  }
  stopRunsOnSignals();
  Stretch stretch;
  EmuTime measured = 0;  // where the first run ended
  if (int code = measure(options, entry, stretch, measured)) return code;

  RunSettings settings = runSettings(options);
  settings.quietWhenKeysRunOut = options.recordStart.has_value();
  settings.progress = !options.quiet;
  Run run(settings);
  Encoding encoding(ffmpegArguments(options));
  SoundEncoder soundEncoder(run, encoding);
  run.sound().addSink(&soundEncoder);
  RunFiles files(run, options.wavPath, options.screenshots);
  if (!run.ready()) return kExitFailure;
  // The sound of the stretch alone, to the sample, in the recording and in the WAV file.
  auto sample = [](EmuTime t) { return int64_t(__int128(t) * kOutputRate / kUnitsPerSecond); };
  int64_t lastSample = stretch.to == Stretch::kToTheEnd ? -1 : sample(stretch.to);
  soundEncoder.keepOnly(sample(stretch.from), lastSample);
  if (files.sound()) files.sound()->wav().keepOnly(sample(stretch.from), lastSample);
  Machine& machine = run.machine();
  auto soundUpToNow = [&] {
    if (run.sound().card()) run.sound().card()->advanceTo(machine.now());
    soundEncoder.convertNow();
  };
  FrameEncoder encoder(run, encoding, options.recordFps == kMixedFps, stretch, stretch.clip(measured) - stretch.from,
                       soundUpToNow);
  run.addFrameListener(&encoder);
  StretchEnd end(run, stretch);
  run.addFrameListener(&end);
  int code = run.run(entry);
  if (run.keysRanOut() && (options.recordStart || options.recordSeconds > 0)) code = 0;
  bool streaming = encoder.ok() && soundEncoder.ok();
  encoder.finish();
  run.sound().finish(machine.now());  // the rest of the sound, into the WAV file and the pipe
  soundEncoder.drain();
  FfmpegPipe& ffmpeg = encoding.pipe();
  bool began = encoding.began();
  bool recorded = began && ffmpeg.finish() && streaming && encoder.ok() && soundEncoder.ok();
  if (recorded) showProgress(run.progress(), 1.0, true);
  run.progress().end();
  // A recording is playable or not there: what ffmpeg could not finish is removed.
  std::string state;
  if (encoding.startFailed()) {
    run.say("cannot start ffmpeg to record " + path);
    code = kExitFailure;
  } else if (!began) {
    state = "the recording had no frame yet: no file was written";
  } else if (!recorded) {
    std::string why = ffmpeg.failure().empty() ? "stopped reading" : ffmpeg.failure();
    std::error_code ec;
    bool removed = std::filesystem::remove(path, ec);
    run.say("could not record " + path + ": ffmpeg " + why + (removed ? "; the unfinished file was removed" : ""));
    if (code == 0 || (!streaming && !run.stopSignal())) code = kExitFailure;
    state = removed ? "no recording was kept" : "no recording was made";
  } else {
    state = "the recording " + path + " is whole up to there (" + std::to_string(encoder.frames()) + " frames)";
  }
  bool others = !options.wavPath.empty() || !options.tracePath.empty() || !options.screenshots.empty();
  code = run.finish(code, state + (others ? "; the other files written so far are complete" : ""));
  if (code != 0) return code;
  double seconds = double(toMicroseconds(stretch.clip(machine.now()) - stretch.from)) / 1e6;
  double elapsed = run.progress().elapsed();
  char summary[160];
  std::snprintf(summary, sizeof summary, ": %.1f s of show, %lld frames, in %.1f s (%.1fx real time)", seconds,
                static_cast<long long>(encoder.frames()), elapsed, seconds / elapsed);
  run.say("recorded " + path + summary);
  return code;
}

}  // namespace app

/*
 * Plays a module by running it through renderModule twice or more: once unheard to learn its
 * length, then again with its sound going to the device. Control during playback sits in the
 * afterStep callback, which renderModule calls after each step; it polls the keys, redraws the
 * display, holds a pause and returns false to end the run. A seek ends the current run and starts
 * another from the beginning of the song, unheard and unpaced up to the target. The display reads
 * the player's global state, so it shows the run in progress.
 */
#include "play.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/run.h"
#include "platform/host/sound/audio_output.h"
#include "platform/host/sound/wav_sound_output.h"
#include "platform/host/window/host_clock.h"
#include "platform/host/window/host_pacer.h"
#include "player/module_loader.h"
#include "player/replay_clock.h"
#include "player/sequencer.h"
#include "render.h"

namespace modrender {

using namespace platform;

namespace {

// A music player does not need the show's short way to the speakers: a longer one leaves room
// for the converter's own delay and never runs dry on a busy machine.
constexpr int kLatencyMs = 150;
constexpr double kSeekSeconds = 5;
constexpr int64_t kRedrawNs = 100'000'000;
constexpr int64_t kPausedPollNs = 20'000'000;
constexpr float kVolumeStep = 0.1f;
constexpr float kLoudestKeyVolume = 2.0f;
constexpr int kMeterWidth = 32;
// The voice's 12-bit logarithmic volume: 256 steps are about 6 dB; the meter spans the top
// 36 dB of it.
constexpr int kMeterFloor = 4095 - 6 * 256;
constexpr std::size_t kTitleBytes = 20;

// The product is taken in 128 bits, so a long time multiplied by the output rate cannot overflow
// before the division. The result is rounded down to a whole frame.
int64_t frameAt(EmuTime t) { return int64_t(__int128(t) * kOutputRate / kUnitsPerSecond); }

// The card's output, converted and limited as a sound file's is, so that the device plays the
// very samples a file would hold; from the frame given on, into the device's ring.
class DeviceSound : public ResampledSound {
 public:
  // Starts with a range that lets no frame through, so the run-up to a landing stays silent until
  // startAt opens it. The volume is held by reference: a key press changes the next block written,
  // and the float must outlive this object.
  DeviceSound(AudioStream* stream, const float& volume) : stream_(stream), volume_(volume) {
    keepOnly(std::numeric_limits<int64_t>::max(), -1);
  }
  void startAt(int64_t frame) { keepOnly(frame, -1); }
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override {
    if (volume_ == 1.0f) return ResampledSound::writeFrames(stereo, frames, frameRate);
    scaled_.assign(stereo, stereo + 2 * frames);
    for (float& s : scaled_) s *= volume_;  // ahead of the limiter, which keeps it clean
    ResampledSound::writeFrames(scaled_.data(), frames, frameRate);
  }

 protected:
  void deliver(const float* stereo, std::size_t frames) override {
    // Without a device the samples are dropped here, while the conversion runs as usual.
    if (stream_) stream_->writeConverted(stereo, frames);
  }

 private:
  AudioStream* stream_;
  const float& volume_;
  std::vector<float> scaled_;
};

// Fractions are cut off and minutes are not folded into hours: 125.9 gives 2:05 and 3700 gives
// 61:40. Negative times show as 0:00.
std::string minutes(double seconds) {
  int s = int(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// Bytes outside printable ASCII become '?', so a title cannot send control codes to the terminal.
// The buffer starts zeroed, so a missing or very short file gives an empty or shorter title.
std::string moduleTitle(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char title[kTitleBytes] = {};
  in.read(title, kTitleBytes);
  std::string t;
  for (char c : title) {
    if (c == 0) break;
    t += (c >= 32 && c < 127) ? c : '?';
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// A voice that is not moving counts as level 0, which falls below the floor and is clamped to no
// bars. The floor is 4095 - 1536 = 2559, so a level of 3327 gives 768 * 32 / 1536 = 16 of the 32
// bars.
std::string meter(const gf1::Voice& voice) {
  int level = voice.wave.moving() ? std::min(int(voice.volume.value), 4095) : 0;
  int bars = std::clamp((level - kMeterFloor) * kMeterWidth / (4095 - kMeterFloor), 0, kMeterWidth);
  return std::string(std::size_t(bars), '#') + std::string(std::size_t(kMeterWidth - bars), '.');
}

}  // namespace

Player::Player(int volumePercent, int startOrder, double seconds, bool verbose)
    : volumePercent_(volumePercent), seconds_(seconds), startOrder_(startOrder), verbose_(verbose),
      audio_(std::make_unique<AudioOutput>(kLatencyMs)) {}

// The device is tried once per Player. After a failure audioOn_ stays false, and later files play
// silently without a second message.
void Player::openDevice() {
  if (deviceTried_) return;
  deviceTried_ = true;
  std::string error;
  audioOn_ = audio_->open(error);
  if (!audioOn_) {
    std::fprintf(stderr, "%s: no sound device (%s): playing silently\n", app::programName().c_str(), error.c_str());
  } else if (verbose_) {
    std::fprintf(stderr, "%s: %s\n", app::programName().c_str(), audio_->describe().c_str());
  }
}

// The terminal is restored first, so that the statistics are printed below the display and not
// over it.
Player::~Player() {
  terminal_.restore();
  if (audioOn_ && verbose_) std::fprintf(stderr, "%s: %s\n", app::programName().c_str(), audio_->describeStatistics().c_str());
  audio_->close();
}

PlayEnd Player::play(const std::string& path, int index, int count) {
  const std::string& program = app::programName();
  // The length ahead: the song played through unpaced and unheard, up to where it ends or
  // jumps back.
  RenderOptions scan;
  scan.modulePath = path;
  scan.seconds = seconds_;
  scan.progress = false;
  scan.startOrder = startOrder_;
  RenderResult ahead = renderModule(scan);
  if (ahead.stopSignal) return signal_ = ahead.stopSignal, PlayEnd::Signal;
  if (!ahead.loaded) {
    std::fprintf(stderr, "%s: %s is not a module this player can load: %s\n", program.c_str(), path.c_str(),
                 playerErrorText(ahead.playerError).c_str());
    return PlayEnd::Failed;
  }
  if (ahead.startBeyondSong) {
    std::fprintf(stderr, "%s: %s: --start-order %d is beyond the song's %u positions\n", program.c_str(), path.c_str(),
                 startOrder_, unsigned(songLength));
    return PlayEnd::Failed;
  }
  const double length = ahead.seconds;
  // Reached only once the scan has succeeded, so a file that cannot be loaded does not open the
  // device.
  openDevice();
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string title = moduleTitle(path);
  if (!terminal_.active()) std::fprintf(stderr, "%s: playing %s (%s)\n", program.c_str(), path.c_str(), minutes(length).c_str());

  double target = 0;  // where the next run lands, in seconds of the song
  // Each pass is one complete run with a new DeviceSound and pacer. Only target, set by a seek,
  // and keyVolume_ carry over; paused does not, so seeking during a pause resumes the sound.
  for (;;) {
    AudioStream* stream = audioOn_ ? &audio_->stream() : nullptr;
    DeviceSound device(stream, keyVolume_);
    // Half the device latency, in emulated time units: 150 / 2000 = 0.075 s.
    EmuTime lead = EmuTime(double(kLatencyMs) / 2000.0 * double(kUnitsPerSecond));
    HostPacer pacer(stream, lead);
    bool landed = false, paused = false;
    double seekTo = -1;
    PlayEnd end = PlayEnd::Ended;
    int64_t lastDraw = 0;

    auto drawDisplay = [&](const Gf1Card* card, double played) {
      if (!terminal_.active()) return;
      std::vector<std::string> lines;
      char text[256];
      std::snprintf(text, sizeof text, "[%d/%d] %s%s%s", index + 1, count, name.c_str(), title.empty() ? "" : "  ",
                    title.c_str());
      lines.push_back(text);
      std::snprintf(text, sizeof text, "%s / %s   order %u/%u  pattern %u  row %2u   speed %u  tempo %u   volume %d%%%s",
                    minutes(played).c_str(), minutes(length).c_str(), unsigned(song.playingOrder), unsigned(songLength),
                    unsigned(song.playingPattern), unsigned(song.playingRow), unsigned(song.speed),
                    unsigned(replayClock.tempo), int(std::lround(keyVolume_ * float(volumePercent_))),
                    paused ? "   [paused]" : "");
      lines.push_back(text);
      for (uint16_t k = 0; k < channelCount && card; ++k) {
        std::snprintf(text, sizeof text, "%2u %s", unsigned(k + 1), meter(card->voice(k)).c_str());
        lines.push_back(text);
      }
      lines.push_back("space pause  left/right 5 s  n/p next/previous  +/- volume  q quit");
      terminal_.draw(lines);
    };
    auto handle = [&](Key key, double played) {
      switch (key) {
        case Key::Pause: paused = !paused; break;
        case Key::Back: seekTo = std::max(0.0, played - kSeekSeconds); break;
        // Kept within the song: at 58 s of a 60 s song this gives 60, not 63, just as going back
        // from 3 s gives 0.
        case Key::Forward: seekTo = std::min(length, played + kSeekSeconds); break;
        case Key::Next: end = PlayEnd::Next; break;
        case Key::Previous: end = PlayEnd::Previous; break;
        case Key::Quit: end = PlayEnd::Quit; break;
        case Key::Louder: keyVolume_ = std::min(kLoudestKeyVolume, keyVolume_ + kVolumeStep); break;
        case Key::Quieter: keyVolume_ = std::max(0.0f, keyVolume_ - kVolumeStep); break;
        case Key::None: break;
      }
    };

    RenderOptions options;
    options.modulePath = path;
    options.seconds = seconds_;
    options.progress = false;
    options.startOrder = startOrder_;
    options.live = &device;
    options.afterStep = [&](Machine& machine, const Gf1Card* card, double played) {
      // Until the landing, keys are not read and nothing is drawn. The first frame is taken from
      // the machine's clock and not from played, because played starts at zero only after the
      // module has been loaded.
      if (!landed) {
        if (played < target) return true;  // unpaced up to the landing: a seek's exact rule
        landed = true;
        device.startAt(frameAt(machine.now()));
        machine.setPacer(&pacer);
        pacer.beginPacing();
      }
      device.convertNow();
      handle(terminal_.key(), played);
      int64_t now = monotonicNanoseconds();
      if (now - lastDraw >= kRedrawNs) {
        drawDisplay(card, played);
        lastDraw = now;
      }
      // Waiting inside the callback stops the emulation itself, so played and the song stand
      // still. Keys are still polled every 20 ms, and resuming, seeking, skipping or quitting
      // leaves the loop. A stop request leaves it too; the signal then reaches play through the
      // result of renderModule.
      while (paused && seekTo < 0 && end == PlayEnd::Ended && !app::stopRequested()) {
        drawDisplay(card, played);
        timespec t{0, long(kPausedPollNs)};
        nanosleep(&t, nullptr);
        handle(terminal_.key(), played);
        if (!paused) pacer.beginPacing();  // the host's clock counts from the resumption
      }
      return seekTo < 0 && end == PlayEnd::Ended;
    };
    RenderResult result = renderModule(options);
    if (result.stopSignal) return signal_ = result.stopSignal, PlayEnd::Signal;
    // A signal has been dealt with above, so it wins over a pending seek. With no seek, end is
    // still Ended unless a key changed it.
    if (seekTo >= 0) {
      target = seekTo;
      continue;
    }
    return end;
  }
}

}  // namespace modrender

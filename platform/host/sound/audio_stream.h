// The window's sound path between the card and the audio device. The machine's thread writes
// the card's frames, resamples them to the device's rate at once and puts them into a
// lock-free ring; the device's callback copies them out. The frames the device has played are
// the host's clock: the window's pacer keeps the machine a little ahead of them, so the ring
// stays near its target without any adjustment of the rate. An empty ring plays silence and
// counts an underrun; the silence is not on the clock, so the show goes on where its sound
// stopped instead of piling up latency. No SDL here, so a test can drive it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/sound/audio_ring.h"
#include "platform/host/sound/limiter.h"
#include "platform/host/sound/resampler.h"
#include "platform/pc/gf1/sound_sink.h"

namespace platform {

class AudioStream : public SoundSink {
 public:
  // The longest the converter holds the card's sound back before it reaches the ring (half its
  // filter, 1.1 ms at the card's rates): the machine must run at least this far ahead of the
  // device, and a device buffer more.
  static constexpr double kConverterHoldSeconds = 0.002;

  // `capacitySeconds`: room in the ring, far above what the pacer lets it hold.
  explicit AudioStream(int outputRate, double capacitySeconds = 1.0);

  int outputRate() const { return outputRate_; }

  // Producer side (the machine's thread).
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  // Frames converted and limited already, at the output rate (the module player's own path).
  void writeConverted(const float* stereo, std::size_t frames);

  // Consumer side (the audio callback): `frames` interleaved stereo frames at the output rate.
  void pull(float* out, std::size_t frames);
  // Producer: a new run's sound follows (a seek): what the ring still holds of the run before
  // fades out within a few milliseconds and the rest of it is dropped, and the converter
  // starts afresh, as it did at power-on.
  void restart();
  // Any thread: held, the output fades to silence within a few milliseconds and then takes
  // nothing from the ring (a pause: the device's clock stands still); let go, it fades in
  // again where it stopped, so the music goes on without a gap.
  void hold(bool held) { held_.store(held, std::memory_order_relaxed); }
  // Any thread: the gain of what the device plays (volume and mute), reached within a few
  // milliseconds; the card's frames and the files are not touched.
  void setGain(float gain) { targetGain_.store(gain, std::memory_order_relaxed); }
  // From now on the output fades to silence within a few milliseconds and stays silent.
  void beginFadeOut() { fadingOut_.store(true, std::memory_order_relaxed); }
  bool fadedOut() const { return fadedOut_.load(std::memory_order_relaxed); }

  // The host's clock (any thread): frames of the card's sound the device has taken.
  uint64_t framesPlayed() const { return played_.load(std::memory_order_acquire); }
  // Blocks until the device has played more frames than `seen`, wake() is called, or
  // `timeoutMs`.
  void waitForDevice(uint64_t seen, int timeoutMs);
  void wake();

  struct Stats {
    uint64_t underruns;      // pulls that found too little in the ring once it had been filled
    uint64_t droppedFrames;  // output frames that found the ring full
    double fillSeconds;      // what the ring holds now
    double minFillSeconds;   // the least and the most it held when the device came (once filled)
    double maxFillSeconds;
  };
  Stats stats() const;

 private:
  int outputRate_;
  AudioRing ring_;
  std::unique_ptr<Resampler> resampler_;
  std::unique_ptr<Limiter> limiter_;  // producer
  SampleVector converted_;  // producer
  std::atomic<uint64_t> dropped_{0};

  std::atomic<bool> fadingOut_{false};
  std::atomic<bool> fadedOut_{false};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<std::size_t> minFill_{SIZE_MAX};
  std::atomic<std::size_t> maxFill_{0};
  bool started_ = false;  // consumer: the ring has held frames
  float fadeGain_ = 1.0f;
  std::atomic<bool> held_{false};
  std::atomic<float> targetGain_{1.0f};
  std::atomic<std::size_t> cutAt_{0};  // frames of the ring before it belong to a run gone
  std::atomic<bool> restarted_{false};  // a restart the consumer has not seen yet
  float holdGain_ = 1.0f;   // consumer: towards 0 while held, towards 1 otherwise
  bool freshRun_ = false;   // consumer: nothing of the run after a restart played yet
  float deviceGain_ = 1.0f; // consumer: towards targetGain_

  std::mutex wakeMutex_;
  std::condition_variable woken_;
  uint64_t wakes_ = 0;  // under wakeMutex_
};

}  // namespace platform

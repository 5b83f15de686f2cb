// The real-time sound path between the card and the audio device: the card's frames go into a
// lock-free ring (interrupt thread); the device's callback pulls 48 kHz frames out, resampling
// with a ratio nudged by a fraction of a percent so that the ring stays near its target fill.
// An empty ring plays silence and counts an underrun. No SDL here, so a test can drive it.
//
// The card renders ahead of the present (up to the next timer interrupt: 1 ms at the replay's
// rate, 55 ms at the BIOS's 18.2 Hz). Those frames are not latency: the fill that is steered
// is what the ring holds beyond the part that lies in the future of the machine's clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/sound/audio_ring.h"
#include "platform/host/sound/resampler.h"
#include "platform/pc/gf1/sound_sink.h"

namespace platform {

class AudioStream : public SoundSink {
 public:
  // `targetSeconds`: how much card output the ring should hold on average.
  AudioStream(int outputRate, double targetSeconds);

  // The machine's present, in emulated time (without one nothing counts as rendered ahead).
  void setClock(std::function<EmuTime()> now) { clock_ = std::move(now); }

  // Producer side (the interrupt thread).
  void writeFrames(const float* stereo, std::size_t frames, double frameRate) override;
  void renderedUpTo(EmuTime t) override { renderedUpTo_.store(t, std::memory_order_release); }

  // Consumer side (the audio callback): `frames` interleaved stereo frames at the output rate.
  void pull(float* out, std::size_t frames);
  // From now on the output fades to silence within a few milliseconds and stays silent.
  void beginFadeOut() { fadingOut_.store(true, std::memory_order_relaxed); }
  bool fadedOut() const { return fadedOut_.load(std::memory_order_relaxed); }

  struct Stats {
    uint64_t underruns;      // pulls that found the ring empty after it had been primed
    uint64_t droppedFrames;  // card frames that found the ring full
    double targetSeconds;    // the target fill
    double fillSeconds;      // smoothed fill of the ring, less what lies ahead of the present
    double correction;       // the current ratio correction (1 = none)
  };
  Stats stats() const;
  double baseTargetSeconds() const { return baseTarget_; }

  static constexpr double kMaxCorrection = 0.005;  // ±0.5 %

 private:
  void updateControl(double latencyFrames);
  double framesAhead(double rate) const;
  bool refill();

  int outputRate_;
  double baseTarget_;
  AudioRing ring_;
  Resampler resampler_;
  std::atomic<double> cardRate_{44100.0};
  std::function<EmuTime()> clock_;
  std::atomic<EmuTime> renderedUpTo_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> fadingOut_{false};
  std::atomic<bool> fadedOut_{false};

  // Consumer state.
  std::vector<float> staged_;
  std::size_t stagedFrames_ = 0;
  bool primed_ = false;
  bool everPrimed_ = false;
  double smoothedFill_ = 0.0;   // card frames
  double targetFrames_ = 0.0;
  double correction_ = 1.0;
  float fadeGain_ = 1.0f;
  std::atomic<uint64_t> underruns_{0};
  std::atomic<double> statFill_{0.0};
  std::atomic<double> statTarget_{0.0};
  std::atomic<double> statCorrection_{1.0};
};

}  // namespace platform

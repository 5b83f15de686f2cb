// Sample-rate conversion of interleaved stereo float frames. The ratio may change from one call
// to the next. A gliding resampler (libsamplerate) moves to the new ratio smoothly over the
// call's output, which is how an output steered by its fill nudges its rate without a click. A
// fixed one suits a ratio that changes only when the card changes its number of voices: there a
// change completes the stream converted so far (its tail comes out first) and starts a new one
// at the new ratio. A fixed ratio that is a fraction of at most 4096 phases (every card rate to
// 48 or 44.1 kHz) goes through the PolyphaseConverter, flat to 13.5 kHz of the card's 15.4 with
// the images of tones to 14.8 kHz at least 100 dB down, 1.1 ms late; any other through libsoxr at the quality asked.
// bench_resamplers measures them beside the other converters considered.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/host/sound/polyphase_converter.h"
#include "platform/host/sound/sample_vector.h"

struct SRC_STATE_tag;
struct soxr;

namespace platform {

class Resampler {
 public:
  // Fixed through libsoxr: every quality is flat (±0.1 dB) to 87 % of the lower rate's Nyquist frequency or
  // further and rejects the images by more than 110 dB; Medium and Best reach further up at the
  // cost of latency (Fast: 8 ms on average, 14 at worst; Medium: 16 and 30). Gliding: Fast is
  // flat to 71 % with 95 dB, Medium to 86 % with 118 dB, Best to 95 % with 140 dB, all within
  // 5 ms.
  // ShortDelay (fixed): flat to 73 % with more than 100 dB, within a millisecond.
  enum class Quality { Fast, Medium, Best, ShortDelay };
  enum class Ratio { Gliding, Fixed };
  explicit Resampler(Quality quality = Quality::Medium, Ratio ratio = Ratio::Gliding);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts all of `frames` at `ratio` (output rate / input rate), appending to `out` (a vector
  // of floats; a SampleVector does not clear the room it grows by before the converter fills it).
  template <class Samples>
  void process(const float* in, std::size_t frames, double ratio, Samples& out);
  // Converts as much of `in` as fits into `outFrames` frames of `out`; reports what was used.
  void processSome(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                   std::size_t& framesUsed, std::size_t& framesMade);
  // Steps to `ratio` at once, for the next input, instead of gliding to it.
  void setRatio(double ratio);
  // The tail still held inside the converter, at the end of the input.
  template <class Samples>
  void flush(double ratio, Samples& out);

 private:
  static constexpr std::size_t kChannels = 2;
  static constexpr std::size_t kTailFrames = 4096;  // output room per round while draining
  // The output frames that `frames` more input may give at `ratio`, with what is still held.
  std::size_t roomFor(std::size_t frames, double ratio) const;
  void glide(const float* in, std::size_t frames, double ratio, bool end, float* out, std::size_t outFrames,
             std::size_t& framesUsed, std::size_t& framesMade);
  void convertFixed(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                    std::size_t& framesUsed, std::size_t& framesMade);
  void processFixed(const float* in, std::size_t frames, std::size_t& framesUsed, float* out, std::size_t outFrames,
                    std::size_t& framesMade);
  void startFixed(double ratio);
  void finishFixed();

  Quality quality_;
  Ratio mode_;
  SRC_STATE_tag* gliding_ = nullptr;
  std::unique_ptr<PolyphaseConverter> polyphase_;  // a fixed ratio that is a fraction of few phases
  soxr* fixed_ = nullptr;                           // any other fixed ratio
  double fixedRatio_ = 0;
  std::vector<float> tail_;  // the end of the previous fixed stream, still to be handed out
  std::size_t tailAt_ = 0;   // samples of tail_ handed out
  std::vector<float> split_[2], splitOut_[2];  // the fixed converter's input and output, by channel
};

template <class Samples>
void Resampler::process(const float* in, std::size_t frames, double ratio, Samples& out) {
  // Until the input is used up and the converter has handed out all it has ready: the fixed
  // one works in blocks, so a few frames in may release many out.
  for (;;) {
    const std::size_t room = roomFor(frames, ratio), at = out.size();
    out.resize(at + room * kChannels);
    std::size_t used = 0, made = 0;
    processSome(in, frames, ratio, out.data() + at, room, used, made);
    out.resize(at + made * kChannels);
    in += used * kChannels;
    frames -= used;
    if (made < room && (frames == 0 || used == 0)) break;
  }
}

template <class Samples>
void Resampler::flush(double ratio, Samples& out) {
  if (mode_ == Ratio::Fixed) {
    finishFixed();
    out.insert(out.end(), tail_.begin() + std::ptrdiff_t(tailAt_), tail_.end());
    tail_.clear();
    tailAt_ = 0;
    return;
  }
  for (std::size_t made = 1; made > 0;) {
    std::size_t at = out.size(), used = 0;
    out.resize(at + kTailFrames * kChannels);
    glide(nullptr, 0, ratio, true, out.data() + at, kTailFrames, used, made);
    out.resize(at + made * kChannels);
  }
}

// The converter of the card's sound wherever it goes (sound files, recordings, the window's
// device), so that each plays the very samples the others hold.
constexpr Resampler::Quality kCardSoundQuality = Resampler::Quality::Fast;

}  // namespace platform

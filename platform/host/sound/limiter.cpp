#include "platform/host/sound/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/host/sound/audio_levels.h"

namespace platform {

namespace {
constexpr std::size_t kChannels = 2;
// The released gain counts as back at 1 this close to it: the last step is not heard.
constexpr double kRestingGain = 0.9999;
// The gain aims a little under the ceiling, so that the rounding of sample × gain cannot land
// above it.
constexpr float kAim = kLimiterCeiling * (1.0f - 1.0f / 65536);
}  // namespace

Limiter::Limiter(int rate, std::size_t lookAheadFrames, double releaseSeconds)
    : lookAhead_(std::max<std::size_t>(lookAheadFrames, 2)),
      release_(1.0 - std::exp(-1.0 / (releaseSeconds * rate))),
      delayLine_(kChannels * (lookAhead_ - 1), 0.0f),
      spare_(delayLine_.size()),
      held_(lookAhead_, 1.0),
      smoothSum_(double(lookAhead_)),
      minima_(lookAhead_) {}

// The lowest of the gains the frames of the window want: the frames that want less than all
// later ones, oldest first (the front is the window's lowest).
void Limiter::pushWanted(float gain) {
  while (minimaCount_ > 0 && minima_[(minimaFront_ + minimaCount_ - 1) % lookAhead_].gain >= gain) --minimaCount_;
  minima_[(minimaFront_ + minimaCount_) % lookAhead_] = {frame_, gain};
  ++minimaCount_;
}

void Limiter::processFrame(float* frame) {
  float loudest = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
  float wanted = loudest > kLimiterCeiling ? kAim / loudest : 1.0f;
  if (minimaCount_ > 0 && minima_[minimaFront_].frame + lookAhead_ <= frame_) {
    minimaFront_ = (minimaFront_ + 1) % lookAhead_;  // the window's lowest has left it
    --minimaCount_;
  }
  if (wanted < 1.0f) pushWanted(wanted);
  double windowLowest = 1.0;
  if (minimaCount_ > 0) windowLowest = minima_[minimaFront_].gain;
  double released = heldGain_ + (1.0 - heldGain_) * release_;
  if (windowLowest == 1.0 && released > kRestingGain) released = 1.0;
  heldGain_ = std::min(windowLowest, released);
  // The moving average of the held gain, summed afresh now and then so that it cannot drift.
  std::size_t slot = std::size_t(frame_ % lookAhead_);
  if (held_[slot] < 1.0) --heldBelowOne_;
  if (heldGain_ < 1.0) ++heldBelowOne_;
  smoothSum_ += heldGain_ - held_[slot];
  held_[slot] = heldGain_;
  if (slot == 0) {
    smoothSum_ = 0.0;
    for (double h : held_) smoothSum_ += h;
  }
  float gain = heldBelowOne_ == 0 ? 1.0f : float(std::min(1.0, smoothSum_ / double(lookAhead_)));
  lowest_ = std::min(lowest_, gain);
  // Out goes the frame of lookAhead_ - 1 frames ago, in comes this one.
  std::size_t delaySlot = kChannels * std::size_t(frame_ % (lookAhead_ - 1));
  float in[kChannels] = {frame[0], frame[1]};
  frame[0] = delayLine_[delaySlot] * gain;
  frame[1] = delayLine_[delaySlot + 1] * gain;
  delayLine_[delaySlot] = in[0];
  delayLine_[delaySlot + 1] = in[1];
  ++frame_;
}

bool Limiter::resting() const { return heldGain_ == 1.0 && heldBelowOne_ == 0 && minimaCount_ == 0; }

void Limiter::process(float* stereo, std::size_t frames) {
  // While the gain rests at 1, a stretch below the ceiling only moves through the delay line.
  const std::size_t delay = lookAhead_ - 1;
  if (frames >= delay && resting() && peakMagnitude(stereo, kChannels * frames) <= kLimiterCeiling) {
    // All of it: the last `delay` frames go into the line, the rest moves up by as many, and the
    // line's frames, oldest first, come out in front. Frame f of the stream has its place in the
    // line at f % delay.
    float* const line = delayLine_.data();
    const std::size_t tail = kChannels * (frames - delay);
    std::copy_n(stereo + tail, kChannels * delay, spare_.data());
    std::copy_backward(stereo, stereo + tail, stereo + kChannels * frames);
    const std::size_t oldest = kChannels * std::size_t(frame_ % delay);
    std::copy(line + oldest, line + kChannels * delay, stereo);
    std::copy(line, line + oldest, stereo + kChannels * delay - oldest);
    frame_ += frames;
    const std::size_t first = kChannels * std::size_t(frame_ % delay);  // the place of the line's new oldest
    std::copy(spare_.begin(), spare_.end() - std::ptrdiff_t(first), line + first);
    std::copy(spare_.end() - std::ptrdiff_t(first), spare_.end(), line);
    return;
  }
  std::size_t done = 0;
  while (done < frames) {
    std::size_t n = std::min(frames - done, delay);
    float* block = stereo + kChannels * done;
    if (resting() && peakMagnitude(block, kChannels * n) <= kLimiterCeiling) {
      // The delay line is a ring whose oldest frame sits at frame_ % delay: the block's frames
      // take the places of as many of the oldest, which come out in their stead.
      std::size_t at = std::size_t(frame_ % delay);
      std::size_t first = std::min(n, delay - at);
      std::swap_ranges(block, block + kChannels * first, delayLine_.data() + kChannels * at);
      std::swap_ranges(block + kChannels * first, block + kChannels * n, delayLine_.data());
      frame_ += n;  // the held gains all stay 1
    } else {
      for (std::size_t i = 0; i < n; ++i) processFrame(block + kChannels * i);
    }
    done += n;
  }
}

}  // namespace platform

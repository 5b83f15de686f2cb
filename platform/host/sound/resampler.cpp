#include "platform/host/sound/resampler.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <immintrin.h>

namespace platform {

namespace {
constexpr std::size_t kSlack = 64;  // output frames beyond frames × ratio the converter may give

int glidingType(Resampler::Quality q) {
  switch (q) {
    case Resampler::Quality::Fast:
    case Resampler::Quality::ShortDelay: return SRC_SINC_FASTEST;
    case Resampler::Quality::Best: return SRC_SINC_BEST_QUALITY;
    default: return SRC_SINC_MEDIUM_QUALITY;
  }
}

// 20-bit precision (about 120 dB of image rejection) throughout. Fast ends the passband at 87 %
// of the lower Nyquist frequency (13.4 kHz for the card's 30 870 Hz): the shorter filter halves
// the latency of the block convolution, and the card's content up there is mostly the images
// of its own linear interpolation anyway.
soxr_quality_spec_t fixedSpec(Resampler::Quality q) {
  switch (q) {
    case Resampler::Quality::Fast: {
      soxr_quality_spec_t spec = soxr_quality_spec(SOXR_HQ, 0);
      spec.passband_end = 0.87;
      return spec;
    }
    case Resampler::Quality::Best: return soxr_quality_spec(SOXR_VHQ, 0);
    // 16-bit precision and a passband to 80 % of the lower Nyquist frequency, in a filter short
    // enough to hold the sound back less than a millisecond: for the window, whose whole way
    // from the card to the speakers is 30 ms.
    case Resampler::Quality::ShortDelay: return soxr_quality_spec(SOXR_LQ, 0);
    default: return soxr_quality_spec(SOXR_HQ, 0);
  }
}
}  // namespace

Resampler::Resampler(Quality quality, Ratio ratio) : quality_(quality), mode_(ratio) {
  if (mode_ == Ratio::Fixed) return;  // made at the first ratio
  int error = 0;
  gliding_ = src_new(glidingType(quality), kChannels, &error);
  if (!gliding_) throw std::runtime_error(src_strerror(error));
}

Resampler::~Resampler() {
  if (gliding_) src_delete(gliding_);
  soxr_delete(fixed_);
}

void Resampler::glide(const float* in, std::size_t frames, double ratio, bool end, float* out, std::size_t outFrames,
                      std::size_t& framesUsed, std::size_t& framesMade) {
  float none[kChannels] = {};
  SRC_DATA data{};
  data.data_in = in ? in : none;
  data.input_frames = long(frames);
  data.data_out = out;
  data.output_frames = long(outFrames);
  data.src_ratio = ratio;
  data.end_of_input = end;
  src_process(gliding_, &data);
  framesUsed = std::size_t(data.input_frames_used);
  framesMade = std::size_t(data.output_frames_gen);
}

void Resampler::startFixed(double ratio) {
  fixedRatio_ = ratio;
  if (PolyphaseConverter::Fraction f = PolyphaseConverter::fractionFor(ratio); f.up > 0) {
    polyphase_ = std::make_unique<PolyphaseConverter>(f.up, f.down);
    return;
  }
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  soxr_quality_spec_t spec = fixedSpec(quality_);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  fixed_ = soxr_create(1.0, ratio, kChannels, &error, &io, &spec, &runtime);
  if (!fixed_) throw std::runtime_error(std::string("resampler: ") + soxr_strerror(error));
}

// Drains the current fixed stream into tail_ and closes it.
void Resampler::finishFixed() {
  if (!fixed_ && !polyphase_) return;
  tail_.erase(tail_.begin(), tail_.begin() + std::ptrdiff_t(tailAt_));
  tailAt_ = 0;
  if (polyphase_) {
    polyphase_->finish(tail_);
    polyphase_.reset();
    return;
  }
  for (std::size_t made = 1; made > 0;) {
    std::size_t at = tail_.size(), used = 0;
    tail_.resize(at + kTailFrames * kChannels);
    processFixed(nullptr, 0, used, tail_.data() + at, kTailFrames, made);
    tail_.resize(at + made * kChannels);
  }
  soxr_delete(fixed_);
  fixed_ = nullptr;
}

void Resampler::convertFixed(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                             std::size_t& framesUsed, std::size_t& framesMade) {
  framesUsed = framesMade = 0;
  if ((fixed_ || polyphase_) && ratio != fixedRatio_) finishFixed();
  // What is left of an earlier stream comes first.
  std::size_t pending = (tail_.size() - tailAt_) / kChannels;
  if (pending > 0) {
    std::size_t n = std::min(pending, outFrames);
    std::memcpy(out, tail_.data() + tailAt_, n * kChannels * sizeof(float));
    tailAt_ += n * kChannels;
    if (tailAt_ == tail_.size()) tail_.clear(), tailAt_ = 0;
    framesMade = n;
    if (n < pending) return;
    out += n * kChannels;
    outFrames -= n;
  }
  if (!fixed_ && !polyphase_) {
    if (frames == 0) return;
    startFixed(ratio);
  }
  if (polyphase_) {
    std::size_t made = 0;
    polyphase_->process(in, frames, out, outFrames, framesUsed, made);
    framesMade += made;
    return;
  }
  // No input at all would tell the converter that the stream has ended.
  const float none[kChannels] = {};
  std::size_t made = 0;
  processFixed(in ? in : none, frames, framesUsed, out, outFrames, made);
  framesMade += made;
}

// The converter works on each channel apart: it takes and gives them split, and the two copies
// between the interleaved frames and the channels are done here, four frames to a register
// (its own take a sample at a time). The values are the same either way.
void Resampler::processFixed(const float* in, std::size_t frames, std::size_t& framesUsed, float* out,
                             std::size_t outFrames, std::size_t& framesMade) {
  for (auto& channel : split_) channel.resize(std::max({channel.size(), frames, outFrames}));
  float* left = split_[0].data();
  float* right = split_[1].data();
  std::size_t i = 0;
  if (in) {
    for (; i + 4 <= frames; i += 4) {
      const __m128 a = _mm_loadu_ps(in + 2 * i), b = _mm_loadu_ps(in + 2 * i + 4);
      _mm_storeu_ps(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < frames; ++i) left[i] = in[2 * i], right[i] = in[2 * i + 1];
  }
  const float* const ins[kChannels] = {left, right};
  // Output goes to the other half of the split buffers.
  for (auto& channel : splitOut_) channel.resize(std::max(channel.size(), outFrames));
  float* outs[kChannels] = {splitOut_[0].data(), splitOut_[1].data()};
  framesMade = 0;
  soxr_process(fixed_, in ? ins : nullptr, frames, in ? &framesUsed : nullptr, outs, outFrames, &framesMade);
  for (i = 0; i + 4 <= framesMade; i += 4) {
    const __m128 l = _mm_loadu_ps(outs[0] + i), r = _mm_loadu_ps(outs[1] + i);
    _mm_storeu_ps(out + 2 * i, _mm_unpacklo_ps(l, r));
    _mm_storeu_ps(out + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
  for (; i < framesMade; ++i) out[2 * i] = outs[0][i], out[2 * i + 1] = outs[1][i];
}

void Resampler::processSome(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                            std::size_t& framesUsed, std::size_t& framesMade) {
  if (mode_ == Ratio::Gliding) glide(in, frames, ratio, false, out, outFrames, framesUsed, framesMade);
  else convertFixed(in, frames, ratio, out, outFrames, framesUsed, framesMade);
}

std::size_t Resampler::roomFor(std::size_t frames, double ratio) const {
  return std::size_t(std::ceil(double(frames) * ratio)) + kSlack + (tail_.size() - tailAt_) / kChannels;
}

// A fixed converter starts a new stream at a new ratio anyway.
void Resampler::setRatio(double ratio) {
  if (mode_ == Ratio::Gliding && gliding_) src_set_ratio(gliding_, ratio);
}

}  // namespace platform

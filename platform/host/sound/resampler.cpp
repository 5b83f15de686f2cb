#include "platform/host/sound/resampler.h"

#include <samplerate.h>

#include <cmath>
#include <stdexcept>

namespace platform {

namespace {
constexpr int kChannels = 2;
constexpr std::size_t kSlack = 64;  // output frames beyond frames × ratio the converter may give

int converterType(Resampler::Quality q) {
  switch (q) {
    case Resampler::Quality::Fast: return SRC_SINC_FASTEST;
    case Resampler::Quality::Best: return SRC_SINC_BEST_QUALITY;
    default: return SRC_SINC_MEDIUM_QUALITY;
  }
}
}  // namespace

Resampler::Resampler(Quality quality) {
  int error = 0;
  state_ = src_new(converterType(quality), kChannels, &error);
  if (!state_) throw std::runtime_error(src_strerror(error));
}

Resampler::~Resampler() { src_delete(state_); }

void Resampler::processSome(const float* in, std::size_t frames, double ratio, float* out, std::size_t outFrames,
                            std::size_t& framesUsed, std::size_t& framesMade) {
  SRC_DATA data{};
  data.data_in = in;
  data.input_frames = long(frames);
  data.data_out = out;
  data.output_frames = long(outFrames);
  data.src_ratio = ratio;
  data.end_of_input = 0;
  src_process(state_, &data);
  framesUsed = std::size_t(data.input_frames_used);
  framesMade = std::size_t(data.output_frames_gen);
}

void Resampler::process(const float* in, std::size_t frames, double ratio, std::vector<float>& out) {
  while (frames > 0) {
    std::size_t room = std::size_t(std::ceil(double(frames) * ratio)) + kSlack;
    std::size_t at = out.size();
    out.resize(at + room * kChannels);
    std::size_t used = 0, made = 0;
    processSome(in, frames, ratio, out.data() + at, room, used, made);
    out.resize(at + made * kChannels);
    in += used * kChannels;
    frames -= used;
    if (used == 0 && made == 0) break;
  }
}

void Resampler::setRatio(double ratio) { src_set_ratio(state_, ratio); }

void Resampler::flush(double ratio, std::vector<float>& out) {
  float none[kChannels] = {};
  for (int round = 0; round < 64; ++round) {
    std::size_t at = out.size();
    out.resize(at + 4096 * kChannels);
    SRC_DATA data{};
    data.data_in = none;
    data.input_frames = 0;
    data.data_out = out.data() + at;
    data.output_frames = 4096;
    data.src_ratio = ratio;
    data.end_of_input = 1;
    src_process(state_, &data);
    out.resize(at + std::size_t(data.output_frames_gen) * kChannels);
    if (data.output_frames_gen == 0) break;
  }
}

}  // namespace platform

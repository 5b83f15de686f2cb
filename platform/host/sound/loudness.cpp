/*
 * Feeds stereo frames into one libebur128 state, which lives as long as the meter, and reads both
 * figures from all the frames added so far.
 */
#include "platform/host/sound/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace platform {

namespace {
ebur128_state* meter(void* state) { return static_cast<ebur128_state*>(state); }
}  // namespace

LoudnessMeter::LoudnessMeter(int rate)
    : state_(ebur128_init(2, unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK)) {
  if (!state_) throw std::runtime_error("loudness meter: out of memory");
}

LoudnessMeter::~LoudnessMeter() {
  ebur128_state* state = meter(state_);
  // The library nulls the pointer it is handed, here only the local copy.
  ebur128_destroy(&state);
}

void LoudnessMeter::add(const float* stereo, std::size_t frames) {
  if (frames > 0) ebur128_add_frames_float(meter(state_), stereo, frames);
}

double LoudnessMeter::integratedLufs() const {
  double lufs = -HUGE_VAL;
  ebur128_loudness_global(meter(state_), &lufs);
  return lufs;
}

double LoudnessMeter::truePeakDb() const {
  double peak = 0;
  for (unsigned channel = 0; channel < 2; ++channel) {
    double p = 0;
    // The louder channel counts; one whose query fails is left out.
    if (ebur128_true_peak(meter(state_), channel, &p) == EBUR128_SUCCESS) peak = std::max(peak, p);
  }
  // A peak of 1.0 gives 0 dB, 0.5 about -6; zero has no finite logarithm.
  return peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
}

}  // namespace platform

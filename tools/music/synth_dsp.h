// Small signal-processing pieces for the instrument generators.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace music::dsp {

constexpr double TwoPi = 2 * std::numbers::pi;

// Deterministic white noise: xorshift32 with a fixed seed.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

// Second-order filter in the usual cookbook forms.
class Biquad {
 public:
  static Biquad lowPass(double rate, double freq, double q) { return make(rate, freq, q, 0); }
  static Biquad highPass(double rate, double freq, double q) { return make(rate, freq, q, 1); }
  static Biquad bandPass(double rate, double freq, double q) { return make(rate, freq, q, 2); }
  double process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  static Biquad make(double rate, double freq, double q, int type) {
    Biquad f;
    const double w = TwoPi * freq / rate, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
    double b0, b1, b2;
    if (type == 0) { b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2; }
    else if (type == 1) { b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2; }
    else { b0 = alpha; b1 = 0; b2 = -alpha; }
    const double a0 = 1 + alpha;
    f.b0_ = b0 / a0; f.b1_ = b1 / a0; f.b2_ = b2 / a0;
    f.a1_ = -2 * cw / a0; f.a2_ = (1 - alpha) / a0;
    return f;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Chamberlin state-variable filter, for sweeps whose cutoff changes every sample.
class StateVariable {
 public:
  // Gives the band-pass output; the cutoff must stay below a sixth of the rate to stay stable.
  double bandPass(double x, double rate, double freq, double damping) {
    const double f = 2 * std::sin(std::numbers::pi * freq / rate);
    low_ += f * band_;
    const double high = x - low_ - damping * band_;
    band_ += f * high;
    return band_;
  }

 private:
  double low_ = 0, band_ = 0;
};

// Sine of whole cycles over a loop of `loop` samples: exactly periodic in `loop`.
inline double loopSine(long cycles, long n, long loop, double phase) {
  return std::sin(TwoPi * static_cast<double>((cycles * n) % loop) / static_cast<double>(loop) + phase);
}

// A curve from 1 at t = 0 to exactly 0 at t >= span.
inline double settle(double t, double span) {
  if (t >= span) return 0;
  const double u = 1 - t / span;
  return u * u * u;
}

}  // namespace music::dsp

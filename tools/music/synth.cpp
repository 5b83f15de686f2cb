#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "tools/music/synth_dsp.h"

namespace music {
namespace {

using dsp::TwoPi;

constexpr double PeriodClock = 3579364.0;
constexpr double PeakLevel = 0.98;        // of full scale, after normalising
constexpr int FadeInSamples = 8;          // ramp from silence at the start of every sound
constexpr double FadeOutSeconds = 0.012;  // ramp to silence at the end of one-shot sounds

struct Voice {
  const InstrumentSpec& spec;
  double rate;  // sample rate of the data

  double param(const std::string& key, double fallback) const {
    auto it = spec.params.find(key);
    return it == spec.params.end() ? fallback : it->second;
  }
  // Frequency inside the data of a musical pitch offset from the root.
  double rootFrequency() const { return 440.0 * std::pow(2.0, (spec.rootPitch - 69) / 12.0); }
  uint32_t seed() const {
    uint32_t h = 2166136261u;
    for (char c : spec.name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return static_cast<uint32_t>(param("seed", h % 1000003));
  }
  size_t samplesFor(double seconds) const { return static_cast<size_t>(std::lround(seconds * rate)); }
};

struct Rendered {
  std::vector<double> x;
  size_t loopStart = 0;
  size_t loopLength = 0;  // 0: one-shot
};

// Converts to signed bytes: normalise the peak, fade in (and out for one-shots), round.
Sample toSample(const InstrumentSpec& spec, Rendered r) {
  if (r.loopLength == 0) {
    const size_t fade = std::min(r.x.size(), static_cast<size_t>(FadeOutSeconds * rateOfNote(spec.nativeNote)));
    for (size_t i = 0; i < fade; ++i) r.x[r.x.size() - 1 - i] *= static_cast<double>(i) / fade;
    if (r.x.size() % 2) r.x.push_back(0);
    r.x.push_back(0);
    r.x.push_back(0);
  }
  for (int i = 0; i < FadeInSamples && i < static_cast<int>(r.x.size()); ++i) r.x[i] *= static_cast<double>(i) / FadeInSamples;
  double peak = 1e-9;
  for (double v : r.x) peak = std::max(peak, std::abs(v));
  Sample s;
  s.name = spec.name;
  s.volume = static_cast<uint8_t>(spec.volume);
  s.data.reserve(r.x.size());
  for (double v : r.x) {
    const long q = std::lround(v / peak * PeakLevel * 127.0);
    s.data.push_back(static_cast<int8_t>(std::clamp(q, -127L, 127L)));
  }
  s.data.front() = 0;
  s.loopStart = static_cast<uint32_t>(r.loopStart);
  s.loopLength = static_cast<uint32_t>(r.loopLength);
  if (s.data.size() > MaxSampleBytes) throw std::runtime_error("instrument " + spec.name + " is too long");
  return s;
}

// ---- Drums and effects: one-shots -------------------------------------------------------

Rendered kick(const Voice& v) {
  const double f0 = v.param("start", 170), f1 = v.param("end", 48), bend = v.param("bend", 0.03);
  const double decay = v.param("decay", 0.2), drive = v.param("drive", 1.8), click = v.param("click", 0.25);
  Rendered r;
  r.x.resize(v.samplesFor(v.param("len", 0.38)));
  dsp::Noise noise(v.seed());
  dsp::Biquad clickTone = dsp::Biquad::lowPass(v.rate, 3000, 0.7);
  double phase = 0;
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double t = i / v.rate;
    const double f = f1 + (f0 - f1) * std::exp(-t / bend);
    const double body = std::sin(phase) * std::exp(-t / decay);
    phase += TwoPi * f / v.rate;
    const double c = clickTone.process(noise.next()) * click * std::exp(-t / 0.003);
    r.x[i] = std::tanh(drive * (body + c)) / std::tanh(drive);
  }
  return r;
}

Rendered snare(const Voice& v) {
  const double tone = v.param("tone", 190), snap = v.param("snap", 0.12), body = v.param("body", 0.55);
  const double drive = v.param("drive", 1.5);
  Rendered r;
  r.x.resize(v.samplesFor(v.param("len", 0.32)));
  dsp::Noise noise(v.seed());
  dsp::Biquad hp = dsp::Biquad::highPass(v.rate, v.param("cut", 1400), 0.7);
  dsp::Biquad lp = dsp::Biquad::lowPass(v.rate, std::min(v.rate * 0.45, 9000.0), 0.7);
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double t = i / v.rate;
    const double drum = body * (std::sin(TwoPi * tone * t) + 0.5 * std::sin(TwoPi * tone * 1.75 * t)) * std::exp(-t / 0.045);
    const double rattle = lp.process(hp.process(noise.next())) * std::exp(-t / snap);
    r.x[i] = std::tanh(drive * (drum + rattle));
  }
  return r;
}

Rendered clap(const Voice& v) {
  Rendered r;
  r.x.resize(v.samplesFor(v.param("len", 0.3)));
  dsp::Noise noise(v.seed());
  dsp::Biquad bp = dsp::Biquad::bandPass(v.rate, v.param("freq", 1200), 0.9);
  const double bursts[] = {0.0, 0.011, 0.022};
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double t = i / v.rate;
    double env = 0;
    for (double b : bursts)
      if (t >= b) env = std::max(env, std::exp(-(t - b) / 0.004));
    if (t >= 0.03) env = std::max(env, 0.7 * std::exp(-(t - 0.03) / v.param("tail", 0.09)));
    r.x[i] = bp.process(noise.next()) * env;
  }
  return r;
}

// Six detuned square waves as in the classic analogue hi-hat, plus noise, high-passed.
Rendered metal(const Voice& v, double seconds, double decay, double cut, double noiseShare) {
  static const double ratios[] = {1.0, 1.4828, 1.8003, 2.5464, 2.6303, 3.8969};
  const double base = v.param("metal", 350);
  Rendered r;
  r.x.resize(v.samplesFor(seconds));
  dsp::Noise noise(v.seed());
  dsp::Biquad hp1 = dsp::Biquad::highPass(v.rate, cut, 0.8), hp2 = dsp::Biquad::highPass(v.rate, cut, 0.8);
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double t = i / v.rate;
    double m = 0;
    for (double k : ratios) m += std::sin(TwoPi * base * k * t) > 0 ? 1 : -1;
    const double raw = (1 - noiseShare) * m / 6 + noiseShare * noise.next();
    r.x[i] = hp2.process(hp1.process(raw)) * std::exp(-t / decay);
  }
  return r;
}

Rendered hat(const Voice& v) {
  return metal(v, v.param("len", 0.08), v.param("decay", 0.03), v.param("cut", 7000), v.param("noise", 0.6));
}

Rendered crash(const Voice& v) {
  Rendered r = metal(v, v.param("len", 1.3), v.param("decay", 0.45), v.param("cut", 4000), v.param("noise", 0.8));
  for (size_t i = 0; i < r.x.size(); ++i) r.x[i] *= 1 - std::exp(-(i / v.rate) / 0.002);
  return r;
}

Rendered tom(const Voice& v) {
  const double f0 = v.param("start", 140), f1 = v.param("end", 90), decay = v.param("decay", 0.2);
  Rendered r;
  r.x.resize(v.samplesFor(v.param("len", 0.45)));
  double phase = 0;
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double t = i / v.rate;
    r.x[i] = std::tanh(1.4 * std::sin(phase) * std::exp(-t / decay));
    phase += TwoPi * (f1 + (f0 - f1) * std::exp(-t / 0.06)) / v.rate;
  }
  return r;
}

// Noise through a band-pass that sweeps upward, growing louder: the lift into a new section.
Rendered riser(const Voice& v) {
  const double len = v.param("len", 1.9), from = v.param("from", 300), to = v.param("to", v.rate / 6.5);
  Rendered r;
  r.x.resize(v.samplesFor(len));
  dsp::Noise noise(v.seed());
  dsp::StateVariable filter;
  for (size_t i = 0; i < r.x.size(); ++i) {
    const double u = i / v.rate / len;
    const double f = from * std::pow(to / from, u);
    r.x[i] = filter.bandPass(noise.next(), v.rate, f, 0.35) * (0.1 + 0.9 * u * u);
  }
  return r;
}

// ---- Tonal sounds built from partials ---------------------------------------------------

// Loop of whole cycles: `cyclesAtRoot` cycles of the root frequency in `loop` samples, with the
// loop length chosen (even) so that the root comes out as close as possible to its pitch.
struct LoopPlan {
  long loop;
  long rootCycles;
};

LoopPlan planLoop(const Voice& v, long rootCycles) {
  const double exact = rootCycles * v.rate / v.rootFrequency();
  long loop = std::lround(exact / 2) * 2;
  return {loop, rootCycles};
}

// Adds the partials of one oscillator: harmonic h has `cycles * h` cycles per loop and
// amplitude amp(h, n). Partials above `ceiling` (a fraction of the loop length, that is of the
// sample rate) are left out, so that the highest note the sound plays stays below the card's
// Nyquist limit.
void addHarmonics(std::vector<double>& x, const LoopPlan& plan, long cycles, int harmonics, double ceiling,
                  double phaseSeed, const std::function<double(int, size_t)>& amp) {
  for (int h = 1; h <= harmonics; ++h) {
    if (cycles * h > static_cast<long>(ceiling * plan.loop)) break;
    const double phase = std::fmod(phaseSeed * h * 2.399963, TwoPi);
    for (size_t n = 0; n < x.size(); ++n) {
      const double a = amp(h, n);
      if (a != 0) x[n] += a * dsp::loopSine(cycles * h, static_cast<long>(n), plan.loop, phase);
    }
  }
}

// A saw-like spectrum that leans toward a square by `odd`, darkened above `cutoff` (in harmonics).
double spectrum(int h, double odd, double cutoff) {
  const double saw = 1.0 / h;
  const double shape = (h % 2) ? saw : saw * (1 - odd);
  return shape / std::sqrt(1 + std::pow(h / cutoff, 4));
}

// A constant tone that settles from its attack into the loop: attack `attack` s, then the loop.
Rendered looped(const Voice& v, const LoopPlan& plan, double attack) {
  Rendered r;
  r.loopStart = static_cast<size_t>(std::lround(attack * v.rate / 2) * 2);
  r.loopLength = static_cast<size_t>(plan.loop);
  r.x.assign(r.loopStart + r.loopLength, 0.0);
  return r;
}

Rendered bass(const Voice& v) {
  const LoopPlan plan = planLoop(v, 1);
  const double attack = v.param("attack", 0.22), odd = v.param("odd", 0.35);
  const double bright = v.param("bright", 14), dark = v.param("dark", 5), sustain = v.param("sustain", 0.7);
  Rendered r = looped(v, plan, attack);
  addHarmonics(r.x, plan, 1, 48, 0.3, 0.0, [&](int h, size_t n) {
    const double s = dsp::settle(n / v.rate, attack);
    const double cutoff = dark + (bright - dark) * s;
    return spectrum(h, odd, cutoff) * (sustain + (1 - sustain) * s);
  });
  return r;
}

// Detuned stacks: each tone of `tones` (cycles per loop) sounds as three oscillators a cycle
// apart, so they beat once per loop: a slow shimmer that repeats exactly.
Rendered ensemble(const Voice& v, const std::vector<long>& tones, long rootCycles, double attack, double cutoffHz,
                  double odd, double spread) {
  const LoopPlan plan = planLoop(v, rootCycles);
  Rendered r = looped(v, plan, attack);
  const double cutoff = cutoffHz / v.rootFrequency();
  int index = 0;
  for (long tone : tones) {
    for (long d = -1; d <= 1; ++d) {
      const double weight = d == 0 ? 1.0 : spread;
      const double ratio = static_cast<double>(tone) / rootCycles;
      addHarmonics(r.x, plan, tone + d, 40, 0.3, 1.1 + index++ * 0.77, [&](int h, size_t n) {
        const double env = 1 - dsp::settle(n / v.rate, attack);
        return weight * env * spectrum(h, odd, cutoff / ratio);
      });
    }
  }
  // A dozen partials in random phase peak far above their average; a soft limit brings the
  // peaks in so the sustained level sits closer to full scale. Still exactly periodic.
  const double drive = v.param("drive", 0);
  if (drive > 0) {
    double peak = 1e-9;
    for (double s : r.x) peak = std::max(peak, std::abs(s));
    for (double& s : r.x) s = std::tanh(drive * s / peak);
  }
  return r;
}

Rendered pad(const Voice& v) {
  // Whole cycles per loop on a root of 260 come within 2.2 cents of equal temperament: the third
  // 309 (minor) or 328 (major), the fifth 390; the root an octave down gives body.
  const bool minor = v.param("minor", 1) != 0;
  const std::vector<long> tones = minor ? std::vector<long>{130, 260, 309, 390} : std::vector<long>{130, 260, 328, 390};
  return ensemble(v, tones, 260, v.param("attack", 0.3), v.param("cutoff", 1800), v.param("odd", 0.2), v.param("spread", 0.8));
}

Rendered strings(const Voice& v) {
  return ensemble(v, {256}, 256, v.param("attack", 0.12), v.param("cutoff", 2500), v.param("odd", 0.1), v.param("spread", 0.9));
}

Rendered lead(const Voice& v) {
  // Two oscillators a cycle apart over a loop of 128 root cycles: a gentle chorus.
  const LoopPlan plan = planLoop(v, 128);
  const double attack = v.param("attack", 0.09), odd = v.param("odd", 0.5), sustain = v.param("sustain", 0.8);
  Rendered r = looped(v, plan, attack);
  const double cutoff = v.param("cutoff", 4000) / v.rootFrequency();
  for (int d = 0; d <= 1; ++d) {
    addHarmonics(r.x, plan, 128 + d, 24, v.param("ceiling", 0.42), 0.3 + d, [&](int h, size_t n) {
      const double s = dsp::settle(n / v.rate, attack);
      return (d ? v.param("chorus", 0.6) : 1.0) * spectrum(h, odd, cutoff * (1 + s)) * (sustain + (1 - sustain) * s);
    });
  }
  return r;
}

Rendered chip(const Voice& v) {
  // A pulse wave of duty `duty`, band-limited, over a few cycles: the tracker arpeggio sound.
  const LoopPlan plan = planLoop(v, 4);
  const double duty = v.param("duty", 0.25);
  Rendered r = looped(v, plan, v.param("attack", 0.004));
  addHarmonics(r.x, plan, 4, 20, v.param("ceiling", 0.45), 0.0,
               [&](int h, size_t) { return std::sin(std::numbers::pi * h * duty) / h; });
  return r;
}

Rendered pluck(const Voice& v) {
  // Each harmonic dies away faster than the one below it, as on a plucked string.
  const double len = v.param("len", 0.9), decay = v.param("decay", 0.5), odd = v.param("odd", 0.3);
  const double f = v.rootFrequency();
  Rendered r;
  r.x.resize(v.samplesFor(len));
  for (int h = 1; h <= 30 && h * f < v.rate * 0.3; ++h) {
    const double a = spectrum(h, odd, 40), tau = decay / (1 + 0.35 * (h - 1));
    const double phase = h * 0.7;
    for (size_t n = 0; n < r.x.size(); ++n) {
      const double t = n / v.rate;
      r.x[n] += a * std::exp(-t / tau) * std::sin(TwoPi * f * h * t + phase) * (1 - std::exp(-t / 0.0015));
    }
  }
  return r;
}

Rendered bell(const Voice& v) {
  // Two-operator FM with an inharmonic modulator: glassy, and it rings.
  const double len = v.param("len", 1.3), ratio = v.param("ratio", 3.5), index = v.param("index", 2.2);
  const double decay = v.param("decay", 0.6);
  const double f = v.rootFrequency();
  Rendered r;
  r.x.resize(v.samplesFor(len));
  for (size_t n = 0; n < r.x.size(); ++n) {
    const double t = n / v.rate;
    const double mod = index * std::exp(-t / (decay * 0.5)) * std::sin(TwoPi * f * ratio * t);
    r.x[n] = std::sin(TwoPi * f * t + mod) * std::exp(-t / decay) * (1 - std::exp(-t / 0.002));
  }
  return r;
}

using Generator = Rendered (*)(const Voice&);
const std::map<std::string, Generator>& generators() {
  static const std::map<std::string, Generator> table = {
      {"kick", kick},   {"snare", snare}, {"clap", clap},       {"hat", hat},   {"crash", crash},
      {"tom", tom},     {"riser", riser}, {"bass", bass},       {"pad", pad},   {"strings", strings},
      {"lead", lead},   {"chip", chip},   {"pluck", pluck},     {"bell", bell}};
  return table;
}

}  // namespace

double rateOfNote(int note) { return PeriodClock / periodOfNote(note); }

bool isKnownKind(const std::string& kind) { return generators().count(kind) != 0; }

Sample synthesise(const InstrumentSpec& spec) {
  auto it = generators().find(spec.kind);
  if (it == generators().end()) throw std::runtime_error("unknown instrument kind " + spec.kind);
  const Voice voice{spec, rateOfNote(spec.nativeNote)};
  return toSample(spec, it->second(voice));
}

}  // namespace music

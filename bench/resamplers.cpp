// Converters for the card's 30 870 Hz (20 voices) to the host's 48 kHz, side by side in one run:
// libsamplerate's sinc converters, libsoxr's recipes, speexdsp's qualities and tidepool's own
// Resampler as the WAV output uses it. For each: how flat its passband is (gain of pure tones against their input), how
// well it rejects the images of the input spectrum (everything in the output that is not the
// tone, for tones up to 13 kHz and up to 15 kHz), its latency (how long after a click goes in
// its peak comes out, fed a frame at a time), and its time per second of audio fed in blocks
// of 4096 frames (as the WAV output does) and of 32 (a millisecond, as the machine produces
// them), with its speed against libsamplerate's fastest sinc converter in the same run.
//
//   bench_resamplers [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/sound/resampler.h"

namespace {

constexpr double kInRate = 30870.0;
constexpr double kOutRate = 48000.0;
constexpr double kRatio = kOutRate / kInRate;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPassbandEdgeHz = 13000.0;
constexpr double kFlatDb = 0.1;

// One stream of interleaved stereo frames through one converter.
class Converter {
 public:
  virtual ~Converter() = default;
  virtual void push(const float* in, std::size_t frames, std::vector<float>& out) = 0;
  virtual void drain(std::vector<float>& out) = 0;
};

class SampleRateConverter : public Converter {
 public:
  explicit SampleRateConverter(int type) {
    int error = 0;
    state_ = src_new(type, 2, &error);
    if (!state_) throw std::runtime_error(src_strerror(error));
  }
  ~SampleRateConverter() override { src_delete(state_); }
  void push(const float* in, std::size_t frames, std::vector<float>& out) override { run(in, frames, false, out); }
  void drain(std::vector<float>& out) override { run(nullptr, 0, true, out); }

 private:
  void run(const float* in, std::size_t frames, bool end, std::vector<float>& out) {
    float none[2] = {};
    for (;;) {
      std::size_t room = std::size_t(double(frames) * kRatio) + 256, at = out.size();
      out.resize(at + 2 * room);
      SRC_DATA d{};
      d.data_in = in ? in : none;
      d.input_frames = long(frames);
      d.data_out = out.data() + at;
      d.output_frames = long(room);
      d.src_ratio = kRatio;
      d.end_of_input = end;
      src_process(state_, &d);
      out.resize(at + 2 * std::size_t(d.output_frames_gen));
      if (in) in += 2 * d.input_frames_used;
      frames -= std::size_t(d.input_frames_used);
      if (end ? d.output_frames_gen == 0 : frames == 0 || (d.input_frames_used == 0 && d.output_frames_gen == 0)) break;
    }
  }
  SRC_STATE* state_;
};

class SoxrConverter : public Converter {
 public:
  // `precision` (bits) and `passbandEnd` (of the lower Nyquist frequency): 0 keeps the recipe's.
  SoxrConverter(unsigned long recipe, unsigned long flags, double precision = 0, double passbandEnd = 0) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(recipe, flags);
    if (precision > 0) quality.precision = precision;
    if (passbandEnd > 0) quality.passband_end = passbandEnd;
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    state_ = soxr_create(kInRate, kOutRate, 2, &error, &io, &quality, &runtime);
    if (!state_) throw std::runtime_error(soxr_strerror(error));
  }
  ~SoxrConverter() override { soxr_delete(state_); }
  void push(const float* in, std::size_t frames, std::vector<float>& out) override {
    while (frames > 0) {
      std::size_t used = 0;
      produce(in, frames, &used, out);
      in += 2 * used;
      frames -= used;
    }
  }
  void drain(std::vector<float>& out) override {
    while (produce(nullptr, 0, nullptr, out) > 0) {
    }
  }

 private:
  std::size_t produce(const float* in, std::size_t frames, std::size_t* used, std::vector<float>& out) {
    std::size_t room = std::size_t(double(frames) * kRatio) + 4096, at = out.size(), made = 0;
    out.resize(at + 2 * room);
    soxr_process(state_, in, frames, used, out.data() + at, room, &made);
    out.resize(at + 2 * made);
    return made;
  }
  soxr_t state_;
};

class SpeexConverter : public Converter {
 public:
  explicit SpeexConverter(int quality) {
    int error = 0;
    state_ = speex_resampler_init(2, spx_uint32_t(kInRate), spx_uint32_t(kOutRate), quality, &error);
    if (!state_) throw std::runtime_error(speex_resampler_strerror(error));
    speex_resampler_skip_zeros(state_);
  }
  ~SpeexConverter() override { speex_resampler_destroy(state_); }
  void push(const float* in, std::size_t frames, std::vector<float>& out) override {
    while (frames > 0) {
      spx_uint32_t inFrames = spx_uint32_t(frames), room = spx_uint32_t(double(frames) * kRatio) + 64;
      std::size_t at = out.size();
      out.resize(at + 2 * room);
      speex_resampler_process_interleaved_float(state_, in, &inFrames, out.data() + at, &room);
      out.resize(at + 2 * room);
      in += 2 * inFrames;
      frames -= inFrames;
    }
  }
  // The filter's tail comes out with as many silent frames as it is long.
  void drain(std::vector<float>& out) override {
    std::vector<float> silence(2 * std::size_t(speex_resampler_get_input_latency(state_)), 0.0f);
    push(silence.data(), silence.size() / 2, out);
  }

 private:
  SpeexResamplerState* state_;
};

class TidepoolConverter : public Converter {
 public:
  TidepoolConverter() : resampler_(platform::Resampler::Quality::Fast, platform::Resampler::Ratio::Fixed) {}
  void push(const float* in, std::size_t frames, std::vector<float>& out) override {
    resampler_.process(in, frames, kRatio, out);
  }
  void drain(std::vector<float>& out) override { resampler_.flush(kRatio, out); }

 private:
  platform::Resampler resampler_;
};

struct Candidate {
  std::string name;
  std::function<std::unique_ptr<Converter>()> make;
};

std::vector<Candidate> candidates() {
  std::vector<Candidate> list;
  auto lsr = [&](const char* name, int type) {
    list.push_back({std::string("libsamplerate ") + name, [type] { return std::make_unique<SampleRateConverter>(type); }});
  };
  lsr("sinc fastest", SRC_SINC_FASTEST);
  lsr("sinc medium", SRC_SINC_MEDIUM_QUALITY);
  lsr("sinc best", SRC_SINC_BEST_QUALITY);
  auto soxr = [&](const char* name, unsigned long recipe, unsigned long flags) {
    list.push_back({std::string("soxr ") + name, [=] { return std::make_unique<SoxrConverter>(recipe, flags); }});
  };
  soxr("quick", SOXR_QQ, 0);
  soxr("low", SOXR_LQ, 0);
  soxr("medium", SOXR_MQ, 0);
  soxr("16-bit", SOXR_16_BITQ, 0);
  soxr("high", SOXR_HQ, 0);
  soxr("very high", SOXR_VHQ, 0);
  soxr("high, minimum phase", SOXR_HQ | SOXR_MINIMUM_PHASE, 0);
  soxr("high, variable rate", SOXR_HQ, SOXR_VR);
  // The fixed ratio trimmed to what the card needs: 17 bits (about 102 dB) and the passband
  // ending just above 13 kHz.
  auto trimmed = [&](const char* name, unsigned long recipe, double bits, double end) {
    list.push_back({std::string("soxr ") + name, [=] { return std::make_unique<SoxrConverter>(recipe, 0, bits, end); }});
  };
  trimmed("17-bit, to 0.87", SOXR_HQ, 17, 0.87);
  trimmed("17-bit, to 0.86", SOXR_HQ, 17, 0.86);
  trimmed("18-bit, to 0.87", SOXR_HQ, 18, 0.87);
  trimmed("medium, to 0.87", SOXR_MQ, 0, 0.87);
  trimmed("high, to 0.87, interleaved", SOXR_HQ, 0, 0.87);
  for (int q : {3, 5, 7, 9, 10}) {
    list.push_back({"speexdsp " + std::to_string(q), [q] { return std::make_unique<SpeexConverter>(q); }});
  }
  list.push_back({"tidepool Resampler (fixed: polyphase)", [] { return std::make_unique<TidepoolConverter>(); }});
  return list;
}

// ---- Quality ------------------------------------------------------------------------------

std::vector<float> convertAll(const Candidate& c, const std::vector<float>& in, std::size_t block) {
  auto conv = c.make();
  std::vector<float> out;
  for (std::size_t at = 0; at < in.size() / 2; at += block) conv->push(in.data() + 2 * at, std::min(block, in.size() / 2 - at), out);
  conv->drain(out);
  return out;
}

struct ToneResult {
  double gainDb;       // tone out against tone in
  double rejectionDb;  // tone against everything else in the output
};

// A tone of 0.5 on both channels for a second; the left output, away from its ends, is fitted
// with a sine of the same frequency (its phase is free, so the converter's delay is too).
ToneResult measureTone(const Candidate& c, double hz) {
  constexpr double amplitude = 0.5;
  std::vector<float> in(2 * std::size_t(kInRate));
  for (std::size_t i = 0; i < in.size() / 2; ++i) in[2 * i] = in[2 * i + 1] = float(amplitude * std::sin(2 * kPi * hz * double(i) / kInRate));
  std::vector<float> out = convertAll(c, in, 4096);
  std::size_t frames = out.size() / 2, from = std::size_t(0.15 * kOutRate), to = std::min(frames, std::size_t(0.85 * kOutRate));
  // Least squares for a·cos + b·sin + d (normal equations, 3×3).
  double m[3][4] = {};
  for (std::size_t n = from; n < to; ++n) {
    double w = 2 * kPi * hz * double(n) / kOutRate, v[3] = {std::cos(w), std::sin(w), 1.0}, y = out[2 * n];
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) m[r][k] += v[r] * v[k];
      m[r][3] += v[r] * y;
    }
  }
  for (int p = 0; p < 3; ++p) {
    for (int r = 0; r < 3; ++r) {
      if (r == p) continue;
      double f = m[r][p] / m[p][p];
      for (int k = 0; k < 4; ++k) m[r][k] -= f * m[p][k];
    }
  }
  double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], d = m[2][3] / m[2][2];
  double residual = 0;
  for (std::size_t n = from; n < to; ++n) {
    double w = 2 * kPi * hz * double(n) / kOutRate, e = out[2 * n] - (a * std::cos(w) + b * std::sin(w) + d);
    residual += e * e;
  }
  double fitted = std::hypot(a, b), rest = std::sqrt(residual / double(to - from));
  return {20 * std::log10(fitted / amplitude), 20 * std::log10((fitted / std::sqrt(2.0)) / std::max(rest, 1e-12))};
}

struct Latency {
  double meanMs, worstMs;
};

// How long after a click goes in its peak comes out, with the converter fed a frame at a time;
// over clicks at many places, since a converter that works in blocks answers sooner or later
// depending on where in its block the click falls.
Latency measureLatency(const Candidate& c) {
  constexpr std::size_t kFrames = 6000;
  Latency l{0, 0};
  int clicks = 0;
  for (std::size_t click = 3000; click < 4200; click += 37, ++clicks) {
    std::vector<float> in(2 * kFrames, 0.0f);
    in[2 * click] = in[2 * click + 1] = 1.0f;
    std::vector<float> whole = convertAll(c, in, 4096);
    std::size_t peak = 0;
    for (std::size_t n = 0; n < whole.size() / 2; ++n) {
      if (std::fabs(whole[2 * n]) > std::fabs(whole[2 * peak])) peak = n;
    }
    auto conv = c.make();
    std::vector<float> out;
    double ms = INFINITY;
    for (std::size_t i = 0; i < kFrames && std::isinf(ms); ++i) {
      conv->push(in.data() + 2 * i, 1, out);
      if (out.size() / 2 > peak) ms = 1000.0 * double(i + 1 - click) / kInRate;
    }
    l.meanMs += ms;
    l.worstMs = std::max(l.worstMs, ms);
  }
  l.meanMs /= clicks;
  return l;
}

struct Quality {
  double flatToHz;          // every tone up to here within ±0.1 dB
  double worstPassbandDb;   // largest deviation up to 13 kHz
  double rejectionDb;       // the least rejection for tones up to 13 kHz
  double rejectionTo15kDb;  // the same for tones up to 15 kHz
  Latency latency;
};

Quality measureQuality(const Candidate& c) {
  Quality q{0, 0, INFINITY, INFINITY, measureLatency(c)};
  bool flat = true;
  for (double hz = 100; hz <= 15000; hz += 100) {
    ToneResult t = measureTone(c, hz);
    if (flat && std::fabs(t.gainDb) <= kFlatDb) q.flatToHz = hz;
    else flat = false;
    if (hz <= kPassbandEdgeHz) {
      q.worstPassbandDb = std::max(q.worstPassbandDb, std::fabs(t.gainDb));
      q.rejectionDb = std::min(q.rejectionDb, t.rejectionDb);
    }
    q.rejectionTo15kDb = std::min(q.rejectionTo15kDb, t.rejectionDb);
  }
  return q;
}

// ---- Speed --------------------------------------------------------------------------------

// A second of something like music: a few partials, a slow beat, a little noise.
std::vector<float> musicLike() {
  std::vector<float> in(2 * std::size_t(kInRate));
  uint32_t noise = 1;
  for (std::size_t i = 0; i < in.size() / 2; ++i) {
    double t = double(i) / kInRate, env = 0.5 + 0.5 * std::sin(2 * kPi * 2 * t), s = 0;
    for (int k = 1; k <= 6; ++k) s += std::sin(2 * kPi * 220.0 * k * t) / k;
    noise = noise * 1664525u + 1013904223u;
    double n = double(int32_t(noise)) / 2147483648.0;
    in[2 * i] = float(0.2 * env * s + 0.02 * n);
    in[2 * i + 1] = float(0.2 * (1 - env) * s - 0.02 * n);
  }
  return in;
}

std::map<std::string, double> gSecondsPerSecond;  // "name/block" -> seconds per second of audio

void convertSeconds(benchmark::State& state, const Candidate* c) {
  static const std::vector<float> in = musicLike();
  std::size_t block = std::size_t(state.range(0)), frames = in.size() / 2;
  auto conv = c->make();
  std::vector<float> out;
  out.reserve(2 * std::size_t(kOutRate) + 16384);
  for (auto _ : state) {
    out.clear();
    for (std::size_t at = 0; at < frames; at += block) conv->push(in.data() + 2 * at, std::min(block, frames - at), out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["us_per_s"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.iterations > 0) gSecondsPerSecond[r.benchmark_name()] = r.GetAdjustedCPUTime() * 1e-6;  // unit: µs
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static const std::vector<Candidate> list = candidates();
  for (const Candidate& c : list) {
    benchmark::RegisterBenchmark(c.name.c_str(), convertSeconds, &c)->Arg(4096)->Arg(32)->ArgName("block")->Unit(benchmark::kMicrosecond);
  }
  Collector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto perSecond = [](const std::string& name, int block) {
    auto it = gSecondsPerSecond.find(name + "/block:" + std::to_string(block) );
    return it == gSecondsPerSecond.end() ? NAN : it->second;
  };
  double reference = perSecond(list[0].name, 4096);
  std::printf("\n30870 -> 48000 Hz. passband: flat (+-%.1f dB) up to; worst deviation up to %.0f kHz. images: least rejection\n"
              "for tones up to 13 and up to 15 kHz. latency: click in to its peak out. time: per second of audio\n"
              "in blocks of 4096 and of 32 frames; speed: against %s in blocks of 4096.\n\n",
              kFlatDb, kPassbandEdgeHz / 1000, list[0].name.c_str());
  std::printf("%-34s %9s %8s %8s %8s %15s %9s %9s %7s\n", "converter", "flat to", "dev<13k", "rej<13k", "rej<15k",
              "latency (worst)", "us/s 4096", "us/s 32", "speed");
  for (const Candidate& c : list) {
    if (std::isnan(perSecond(c.name, 4096))) continue;  // filtered out
    Quality q = measureQuality(c);
    double t = perSecond(c.name, 4096), small = perSecond(c.name, 32);
    std::printf("%-34s %6.1fkHz %6.3fdB %6.1fdB %6.1fdB %5.1fms (%4.1fms) %9.0f %9.0f %6.2fx\n", c.name.c_str(),
                q.flatToHz / 1000, q.worstPassbandDb, q.rejectionDb, q.rejectionTo15kDb, q.latency.meanMs, q.latency.worstMs,
                t * 1e6, small * 1e6, reference / t);
  }
  benchmark::Shutdown();
  return 0;
}

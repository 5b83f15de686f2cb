// audiocompare OURS.wav REFERENCE.wav [--quiet | --list]
//
// Compares our render of a module with a reference player's render of the same module: finds
// the note onsets in both and pairs them. Our replay starts its first row 26 interrupts in, and
// its 1000.15 Hz timer makes the ticks of each tempo a little short or long, so the offset
// between the two wanders slowly; each onset is measured against the offset of the pairs
// around it (two seconds either side). Then compares the two loudness envelopes. Exits 1 when
// the onsets or the envelope disagree beyond the limits below.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "wav_file.h"

namespace {

using namespace audiocompare;

constexpr double kLagSearch = 0.100;        // the lag is looked for within ±100 ms
constexpr double kPairWindow = 0.025;       // a pair lies within 25 ms once the lag is removed
constexpr double kOnsetLimit = 0.005;       // pairs within 5 ms...
constexpr double kWithinLimit = 0.90;       // ...at least 90 % of them (the rest: the detector's noise)
constexpr double kRecallLimit = 0.75;       // most reference onsets found in ours
constexpr double kCorrelationLimit = 0.90;  // loudness envelopes that follow each other
constexpr double kEnvelopeFloor = -60.0;    // quieter windows are not compared
constexpr std::size_t kTrackedPairs = 9;    // the pairing follows the median of the last pairs
constexpr double kLocalSeconds = 2.0;       // the offset an onset is measured against

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// The most common difference (1 ms bins) between nearby onsets of the two renders.
double estimateLag(const std::vector<double>& ours, const std::vector<double>& ref) {
  std::map<long, int> bins;
  for (double r : ref) {
    auto lo = std::lower_bound(ours.begin(), ours.end(), r - kLagSearch);
    for (auto it = lo; it != ours.end() && *it <= r + kLagSearch; ++it) ++bins[std::lround((*it - r) * 1000)];
  }
  long best = 0;
  int count = -1;
  for (auto [bin, n] : bins) {
    if (n > count) best = bin, count = n;
  }
  return double(best) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audiocompare OURS.wav REFERENCE.wav [--quiet | --list]\n");
    return 2;
  }
  bool quiet = argc > 3 && std::strcmp(argv[3], "--quiet") == 0;
  bool list = argc > 3 && std::strcmp(argv[3], "--list") == 0;  // every pair more than 5 ms apart
  MonoSound oursSound, refSound;
  std::string error;
  if (!readWav(argv[1], oursSound, error) || !readWav(argv[2], refSound, error)) {
    std::fprintf(stderr, "audiocompare: %s\n", error.c_str());
    return 2;
  }
  std::vector<double> ours = findOnsets(oursSound), ref = findOnsets(refSound);
  double lag = estimateLag(ours, ref);

  // Pair each reference onset with our nearest one, following the offset as it wanders: the
  // replay's 1 ms timer makes each tempo's ticks a little short or long, so the offset drifts
  // at a rate of its own in every section of a song.
  std::vector<double> pairedRef, pairedOurs;
  std::vector<double> recent;
  double offset = lag;
  for (double r : ref) {
    auto it = std::lower_bound(ours.begin(), ours.end(), r + offset - kPairWindow);
    double best = -1, bestDistance = kPairWindow;
    for (; it != ours.end() && *it <= r + offset + kPairWindow; ++it) {
      if (std::fabs(*it - r - offset) <= bestDistance) best = *it, bestDistance = std::fabs(*it - r - offset);
    }
    if (best < 0) continue;
    pairedRef.push_back(r), pairedOurs.push_back(best);
    recent.push_back(best - r);
    if (recent.size() > kTrackedPairs) recent.erase(recent.begin());
    offset = percentile(recent, 0.5);
  }
  // The offset around an instant: the median of the pairs within kLocalSeconds of it.
  auto localOffset = [&](double t) {
    auto lo = std::lower_bound(pairedRef.begin(), pairedRef.end(), t - kLocalSeconds);
    auto hi = std::upper_bound(pairedRef.begin(), pairedRef.end(), t + kLocalSeconds);
    std::vector<double> d;
    for (auto i = lo; i != hi; ++i) d.push_back(pairedOurs[std::size_t(i - pairedRef.begin())] - *i);
    return d.empty() ? lag : percentile(d, 0.5);
  };
  std::vector<double> residuals, offsets;
  for (std::size_t i = 0; i < pairedRef.size(); ++i) {
    double local = localOffset(pairedRef[i]);
    offsets.push_back(local);
    residuals.push_back(std::fabs(pairedOurs[i] - pairedRef[i] - local));
    if (list && residuals.back() > kOnsetLimit) {
      std::printf("reference %.3f s, ours %.3f s: %+.1f ms\n", pairedRef[i], pairedOurs[i], 1000 * (pairedOurs[i] - pairedRef[i] - local));
    }
  }
  LinearFit fit = fitLine(pairedRef, pairedOurs);
  double within = 0;
  for (double r : residuals) within += r <= kOnsetLimit ? 1 : 0;
  double recall = ref.empty() ? 0 : double(pairedRef.size()) / double(ref.size());
  double precision = ours.empty() ? 0 : double(pairedOurs.size()) / double(ours.size());
  double p95 = percentile(residuals, 0.95);

  // Loudness: each window of the reference against ours at the instant the pairs map it to.
  std::vector<double> a, b;
  double refSeconds = double(refSound.samples.size()) / refSound.rate;
  for (double t = 0; t + kEnvelopeSeconds <= refSeconds; t += kEnvelopeSeconds) {
    double level = windowLevel(refSound, t);
    double ours = windowLevel(oursSound, t + localOffset(t + kEnvelopeSeconds / 2));
    if (level < kEnvelopeFloor || ours <= -90.0) continue;
    a.push_back(ours);
    b.push_back(level);
  }
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= std::max<std::size_t>(1, a.size()), mb /= std::max<std::size_t>(1, b.size());
  double sab = 0, saa = 0, sbb = 0, sdd = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb), saa += (a[i] - ma) * (a[i] - ma), sbb += (b[i] - mb) * (b[i] - mb);
    double d = (a[i] - b[i]) - (ma - mb);
    sdd += d * d;
  }
  double correlation = (saa > 0 && sbb > 0) ? sab / std::sqrt(saa * sbb) : 0;
  double spread = a.empty() ? 0 : std::sqrt(sdd / double(a.size()));

  double withinShare = residuals.empty() ? 0.0 : within / double(residuals.size());
  bool onsetsAgree = withinShare >= kWithinLimit && recall >= kRecallLimit;
  bool loudnessAgrees = correlation >= kCorrelationLimit;
  if (!quiet) {
    std::printf("onsets: %zu ours, %zu reference, %zu paired (%.0f %% of the reference, %.0f %% of ours)\n", ours.size(),
                ref.size(), pairedRef.size(), 100 * recall, 100 * precision);
    std::printf("lag %.1f ms at the start, %.1f to %.1f ms over the song (overall drift %+.0f ppm)\n",
                1000 * (offsets.empty() ? lag : offsets.front()), 1000 * percentile(offsets, 0.0),
                1000 * percentile(offsets, 1.0), (fit.slope - 1) * 1e6);
    std::printf("paired onsets apart: median %.2f ms, 95 %% %.2f ms, max %.2f ms; %.1f %% within 5 ms\n",
                1000 * percentile(residuals, 0.5), 1000 * p95, 1000 * percentile(residuals, 1.0),
                100 * withinShare);
    std::printf("loudness (50 ms windows, %zu compared): correlation %.3f, ours %+.1f dB against the reference, spread %.1f dB\n",
                a.size(), correlation, ma - mb, spread);
    std::printf("%s\n", onsetsAgree && loudnessAgrees ? "agree" : "DISAGREE");
  }
  return onsetsAgree && loudnessAgrees ? 0 : 1;
}

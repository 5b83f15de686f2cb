// What audiocompare measures in one render: note onsets (peaks of the spectral flux) and the
// loudness envelope.
#pragma once

#include <vector>

#include "wav_file.h"

namespace audiocompare {

constexpr double kHopSeconds = 0.001;        // onset resolution
constexpr double kEnvelopeSeconds = 0.050;   // loudness window

// Onset instants in seconds, in order.
std::vector<double> findOnsets(const MonoSound& sound);
// RMS level in dBFS of the kEnvelopeSeconds window starting at `start` seconds, floored at -90
// (-90 too where the window leaves the sound).
double windowLevel(const MonoSound& sound, double start);

struct LinearFit {
  double offset = 0, slope = 0;  // y = offset + slope × x
};
LinearFit fitLine(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace audiocompare

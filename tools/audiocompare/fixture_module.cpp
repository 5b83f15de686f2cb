// fixture_module OUT.MOD: a small four-channel module for comparing our render with a
// reference player's: a kick, a noise snare, a plucked bass and a plucked lead (each note
// decays, so each start is a clear onset), one looping pad, with rhythms that put onsets on
// many different rows, channel volumes and a change of speed.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/support/mod_writer.h"

namespace {

using testing_support::ModCell;
using testing_support::ModFile;
using testing_support::ModSample;

constexpr double kPi = 3.14159265358979323846;
enum : uint8_t { kKick = 1, kSnare, kBass, kLead, kPad };
constexpr uint8_t kSetVolume = 0x0C, kSetSpeed = 0x0F;
// Amiga periods of octave 2 (C-2 = 428) and octave 1.
constexpr uint16_t kOctave2[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
uint16_t period(int semitone) { return semitone < 0 ? uint16_t(kOctave2[semitone + 12] * 2) : kOctave2[semitone % 12] >> (semitone / 12); }

ModSample oneShot(int bytes, double (*wave)(int, int)) {
  ModSample s;
  s.words = uint16_t(bytes / 2);
  for (int i = 0; i < bytes; ++i) s.data.push_back(uint8_t(int8_t(std::lround(120 * wave(i, bytes)))));
  return s;
}

// A looped cycle of `period` bytes, eight times over.
ModSample looped(int period, double (*wave)(double)) {
  ModSample s;
  s.words = uint16_t(period * 4);
  for (int i = 0; i < period * 8; ++i) s.data.push_back(uint8_t(int8_t(std::lround(60 * wave(double(i % period) / period)))));
  s.loopStart = 0;
  s.loopLength = s.words;
  return s;
}

double kick(int i, int n) { return std::sin(2 * kPi * 60.0 * i / 8363.0 * (1.0 + 2.0 * std::exp(-i / 300.0))) * std::exp(-3.0 * i / n); }
double snare(int i, int n) {  // noise from a fixed generator: the same file on every build
  static uint32_t state = 12345;
  state = state * 1664525u + 1013904223u;
  return (double(state >> 8) / double(1 << 24) * 2 - 1) * std::exp(-4.0 * i / n);
}
// Plucks: a cycle of 32 bytes (259 Hz at C-2), decaying over the sample.
double bassPluck(int i, int n) {
  double p = 2 * kPi * i / 32.0;
  return (0.8 * std::sin(p) + 0.3 * std::sin(2 * p)) * std::exp(-4.0 * i / n);
}
double leadPluck(int i, int n) {
  double phase = std::fmod(i / 16.0, 1.0);
  return (phase < 0.3 ? 0.7 : -0.7) * std::exp(-5.0 * i / n);
}
double pad(double phase) { return std::sin(2 * kPi * phase) + 0.2 * std::sin(6 * kPi * phase); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fixture_module OUT.MOD\n");
    return 2;
  }
  ModFile mod;
  mod.samples[kKick - 1] = oneShot(3000, kick);
  mod.samples[kSnare - 1] = oneShot(2400, snare);
  mod.samples[kBass - 1] = oneShot(4000, bassPluck);
  mod.samples[kBass - 1].volume = 56;
  mod.samples[kLead - 1] = oneShot(3000, leadPluck);
  mod.samples[kLead - 1].volume = 44;
  mod.samples[kPad - 1] = looped(64, pad);
  mod.samples[kPad - 1].volume = 20;
  mod.patterns = 2;
  mod.songLength = 3;
  mod.orders[0] = 0, mod.orders[1] = 1, mod.orders[2] = 0;

  const int bassLine[8] = {0, 0, 7, 5, 3, 3, 10, 7};
  const int melody[16] = {12, -99, 15, 17, 19, -99, -99, 22, 19, 17, -99, 15, 12, -99, 10, 12};
  for (int p = 0; p < 2; ++p) {
    for (int row = 0; row < 64; ++row) {
      if (row % 8 == 0 || (p == 1 && row % 16 == 11)) mod.set(p, row, 0, {kKick, 428, 0, 0});
      else if (row % 16 == 6) mod.set(p, row, 0, {kPad, period(bassLine[(row / 8) % 8] + 12), 0, 0});
      if (row % 8 == 4 || row % 32 == 30) mod.set(p, row, 1, {kSnare, uint16_t(p ? 380 : 428), kSetVolume, uint8_t(row % 32 == 30 ? 30 : 64)});
      if (row % 2 == 0 || row % 8 == 3) mod.set(p, row, 2, {kBass, period(bassLine[(row / 8) % 8]), 0, 0});
      int note = melody[(row / 2 + 3 * p) % 16];
      if (row % (p ? 3 : 2) == 0 && note > -99) mod.set(p, row, 3, {kLead, period(note - 12), kSetVolume, uint8_t(24 + (row % 5) * 8)});
    }
  }
  mod.set(1, 0, 2, {kBass, period(0), kSetSpeed, 5});  // the second pattern runs faster
  mod.set(0, 0, 2, {kBass, period(0), kSetSpeed, 6});

  std::ofstream out(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes = mod.bytes();
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return out ? 0 : 1;
}

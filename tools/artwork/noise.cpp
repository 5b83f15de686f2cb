/*
 * Builds repeatable noise from integer hashes: the corners of a lattice cell are hashed to values
 * and blended with eased weights, and the fractal sums add up such layers at doubling frequency.
 * No state is kept, so the same coordinates give the same value in any thread or call order. The
 * caustic pattern stands apart and uses only trigonometric warps.
 */
#include "tools/artwork/noise.h"

#include <cmath>
#include <cstdint>

namespace artwork {
namespace {

uint32_t mixBits(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

double fade(double t) { return t * t * (3 - 2 * t); }

}  // namespace

// The casts to unsigned make negative coordinates wrap in a defined way; dividing by 2^32 gives 0
// up to just under 1.
double hash2(int x, int y) { return mixBits(uint32_t(x) * 0x9E3779B1u ^ mixBits(uint32_t(y) + 0x632BE5ABu)) / 4294967296.0; }

double hash3(int x, int y, int z) {
  return mixBits(uint32_t(x) * 0x9E3779B1u ^ mixBits(uint32_t(y) * 0x85EBCA77u ^ mixBits(uint32_t(z) + 0xC2B2AE3Du))) /
         4294967296.0;
}

double noise2(double x, double y) {
  // floor, unlike a cast, rounds down below zero: x = -0.25 falls in cell -1 with fraction 0.75.
  double fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  double u = fade(x - fx), v = fade(y - fy);
  double a = hash2(ix, iy), b = hash2(ix + 1, iy), c = hash2(ix, iy + 1), d = hash2(ix + 1, iy + 1);
  return mix(mix(a, b, u), mix(c, d, u), v);
}

double noise3(V3 p) {
  double fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  int ix = int(fx), iy = int(fy), iz = int(fz);
  double u = fade(p.x - fx), v = fade(p.y - fy), w = fade(p.z - fz);
  auto h = [&](int dx, int dy, int dz) { return hash3(ix + dx, iy + dy, iz + dz); };
  double x00 = mix(h(0, 0, 0), h(1, 0, 0), u), x10 = mix(h(0, 1, 0), h(1, 1, 0), u);
  double x01 = mix(h(0, 0, 1), h(1, 0, 1), u), x11 = mix(h(0, 1, 1), h(1, 1, 1), u);
  return mix(mix(x00, x10, v), mix(x01, x11, v), w);
}

double fbm2(double x, double y, int octaves) {
  // octaves must be at least 1, or the final division is 0 / 0.
  double sum = 0, weight = 0.5, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * noise2(x, y);
    total += weight;
    // Rotate each octave a little so the lattice does not show.
    double nx = 1.6 * x + 1.2 * y + 17.3, ny = -1.2 * x + 1.6 * y + 5.1;
    x = nx, y = ny, weight *= 0.5;
  }
  return sum / total;
}

double fbm3(V3 p, int octaves) {
  double sum = 0, weight = 0.5, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * noise3(p);
    total += weight;
    p = V3{1.6 * p.x + 1.2 * p.z, 2.0 * p.y, -1.2 * p.x + 1.6 * p.z} + V3{13.1, 7.7, 3.3};
    weight *= 0.5;
  }
  return sum / total;
}

double caustic(double x, double y) {
  // Iterated warps of the plane: where the warped lines bunch up, the light is focused.
  constexpr double kTwoPi = 6.283185307179586;
  constexpr int kIterations = 5;
  constexpr double kIntensity = 0.005;
  constexpr double kTime = 11.0;
  // The offset holds px and py near -250, so ax and ay stay above about 1.2 in size and each term
  // added to c is below 0.6.
  double px = std::fmod(x * kTwoPi, kTwoPi) - 250, py = std::fmod(y * kTwoPi, kTwoPi) - 250;
  double ix = px, iy = py, c = 1;
  for (int n = 0; n < kIterations; ++n) {
    double t = kTime * (1 - 3.5 / (n + 1));
    double nx = px + std::cos(t - ix) + std::sin(t + iy), ny = py + std::sin(t - iy) + std::cos(t + ix);
    ix = nx, iy = ny;
    double ax = px / (std::sin(ix + t) / kIntensity), ay = py / (std::cos(iy + t) / kIntensity);
    c += 1 / std::sqrt(ax * ax + ay * ay);
  }
  c /= kIterations;
  // A small mean gives a bright spot: 0.2 ends near 1.065^8 = 1.65, 0.7 near 0.01.
  c = 1.17 - std::pow(c, 1.4);
  return std::pow(std::fabs(c), 8.0);
}

}  // namespace artwork

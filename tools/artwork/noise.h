// Deterministic lattice noise for the picture renderer: value noise, fractal sums of it, and a
// pattern of underwater caustics.
#pragma once

#include "tools/artwork/vec3.h"

namespace artwork {

double hash2(int x, int y);
double hash3(int x, int y, int z);
// Smooth value noise in 0..1.
double noise2(double x, double y);
double noise3(V3 p);
// Sums of `octaves` octaves, each twice the frequency and half the weight, in about 0..1.
double fbm2(double x, double y, int octaves);
double fbm3(V3 p, int octaves);
// Bright threads of focused sunlight on the ground under rippled water, 0..~1.5.
double caustic(double x, double y);

}  // namespace artwork

// Small vector and scalar helpers for the title generator. Only +, -, *, /, sqrt and floor are
// used (all exactly rounded in IEEE arithmetic), and the generator is built without fused
// multiply-add contraction, so the artwork comes out byte-identical on every host.
#pragma once

#include <cmath>

namespace title {

struct Vec2 {
  double x = 0;
  double y = 0;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

inline double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline Rgb mix(const Rgb& a, const Rgb& b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
inline Rgb scale(const Rgb& c, double k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb add(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb tint(const Rgb& c, const Rgb& k) { return {c.r * k.r, c.g * k.g, c.b * k.b}; }

inline double smoothstep(double edge0, double edge1, double v) {
  double t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

inline double length(double x, double y) { return std::sqrt(x * x + y * y); }

inline Vec3 normalize(const Vec3& v) {
  double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / n, v.y / n, v.z / n};
}

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// x to the power n for a small whole n, by repeated squaring.
inline double powInt(double x, int n) {
  double result = 1;
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}

constexpr double kPi = 3.14159265358979323846;

// sin(x) from a fixed polynomial after reduction to [-pi/2, pi/2]; good to about 1e-9, and
// independent of the host's maths library.
inline double detSin(double x) {
  double turns = std::floor(x / (2 * kPi) + 0.5);
  x -= turns * (2 * kPi);  // now in [-pi, pi]
  if (x > kPi / 2) x = kPi - x;
  if (x < -kPi / 2) x = -kPi - x;
  double x2 = x * x;
  double term = x;
  double sum = x;
  for (int k = 1; k <= 8; ++k) {
    term *= -x2 / double((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

}  // namespace title

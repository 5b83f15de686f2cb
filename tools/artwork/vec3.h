// A small 3-vector for the picture renderer.
#pragma once

#include <algorithm>
#include <cmath>

namespace artwork {

// Vector arithmetic by value: the operators work on each component, and the geometric helpers are
// built from them and dot. Arguments are copies, so refract may write its result over one of its
// own inputs.
struct V3 {
  double x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator*(double s, V3 a) { return a * s; }
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator/(V3 a, double s) { return a * (1 / s); }
inline V3& operator+=(V3& a, V3 b) { return a = a + b; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) { return a / length(a); }
inline V3 mix(V3 a, V3 b, double t) { return a + (b - a) * t; }
inline double mix(double a, double b, double t) { return a + (b - a) * t; }
inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline double smoothstep(double e0, double e1, double v) {
  double t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Needs n of unit length: d (1, -1, 0) against n (0, 1, 0) gives (1, 1, 0).
inline V3 reflect(V3 d, V3 n) { return d - n * (2 * dot(d, n)); }
// Refraction with index ratio eta; false on total internal reflection.
inline bool refract(V3 d, V3 n, double eta, V3& out) {
  // With unit vectors and d pointing against n, c is the positive cosine of incidence and k the
  // squared cosine beyond the surface. Eta 1.5 and c 0.5 give k = -0.6875, so out stays untouched.
  double c = -dot(n, d), k = 1 - eta * eta * (1 - c * c);
  if (k < 0) return false;
  out = d * eta + n * (eta * c - std::sqrt(k));
  return true;
}
inline V3 expV(V3 a) { return {std::exp(a.x), std::exp(a.y), std::exp(a.z)}; }
inline V3 rgb(double r, double g, double b) { return {r, g, b}; }

}  // namespace artwork

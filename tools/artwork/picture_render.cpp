#include "tools/artwork/picture_render.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace artwork {

constexpr double kAspect = 4.0 / 3.0;

V3 toDisplay(V3 c) {
  auto curve = [](double v) {
    v = std::max(v, 0.0);
    // A filmic curve (toe and shoulder) that keeps contrast in the mid tones and rolls the
    // highlights off to white.
    double mapped = v * (2.51 * v + 0.03) / (v * (2.43 * v + 0.59) + 0.14);
    return std::pow(clamp01(mapped), 1 / 2.2);
  };
  return {curve(c.x), curve(c.y), curve(c.z)};
}

RgbImage renderPicture(const PixelShader& shade) {
  // Four samples on a rotated grid: every row and column of the pixel gets its own sample.
  constexpr double kSamples[4][2] = {{0.125, 0.625}, {0.375, 0.125}, {0.625, 0.875}, {0.875, 0.375}};
  RgbImage image(std::size_t(kPictureWidth * kPictureHeight));
  std::atomic<int> nextRow{0};
  auto work = [&] {
    for (int y; (y = nextRow.fetch_add(1)) < kPictureHeight;) {
      for (int x = 0; x < kPictureWidth; ++x) {
        V3 sum;
        for (const auto& s : kSamples) {
          double sx = ((x + s[0]) / kPictureWidth * 2 - 1) * kAspect, sy = 1 - (y + s[1]) / kPictureHeight * 2;
          sum += toDisplay(shade(sx, sy));
        }
        image[std::size_t(y * kPictureWidth + x)] = sum / double(std::size(kSamples));
      }
    }
  };
  unsigned count = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < count; ++i) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  return image;
}

void stretchToWhite(RgbImage& image) {
  constexpr double kBrightShare = 0.002;  // the share of pixels allowed to clip
  constexpr double kMaxGain = 1.2;
  std::vector<double> peaks;
  for (V3 c : image) peaks.push_back(std::max({c.x, c.y, c.z}));
  std::size_t at = std::size_t(double(peaks.size()) * (1 - kBrightShare));
  std::nth_element(peaks.begin(), peaks.begin() + long(at), peaks.end());
  double gain = std::clamp(1 / std::max(peaks[at], 1e-6), 1.0, kMaxGain);
  for (V3& c : image) c = V3{clamp01(c.x * gain), clamp01(c.y * gain), clamp01(c.z * gain)};
}

Camera Camera::lookAt(V3 eye, V3 target, double verticalFovDegrees) {
  Camera c;
  c.eye = eye;
  c.forward = normalize(target - eye);
  c.right = normalize(cross(V3{0, 1, 0}, c.forward));
  c.up = cross(c.forward, c.right);
  c.halfHeight = std::tan(verticalFovDegrees * 3.14159265358979323846 / 360.0);
  return c;
}

}  // namespace artwork

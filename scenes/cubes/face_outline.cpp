#include "scenes/cubes/face_outline.h"

#include <cstdlib>
#include <utility>

namespace {

// The window in projected coordinates.
constexpr int32_t kWindowLeft = 120;
constexpr int32_t kWindowTop = 150;
constexpr int32_t kLastColumn = kBitPlaneWidth - 1;
constexpr int32_t kLastRow = kBitPlaneHeight - 1;
// Edges starting right of this column cannot reach the window.
constexpr int32_t kLastStartColumn = 460;
constexpr int kFractionBits = 7;
constexpr int32_t kOne = 1 << kFractionBits;

void togglePoint(EdgeTarget target, int32_t col, int32_t row) {
  const uint8_t bits = uint8_t(target);
  if (bits & 1) togglePixel(objectBuffers[0], col, row);
  if (bits & 2) togglePixel(objectBuffers[1], col, row);
}

}  // namespace

EdgeTarget targetOfColourCode(uint8_t colourCode) {
  if (colourCode <= 1) return EdgeTarget::buffer1;
  if (colourCode == 2) return EdgeTarget::buffer0;
  return EdgeTarget::both;
}

void toggleEdge(ProjectedVertex p, ProjectedVertex q, EdgeTarget target) {
  if (q.x < p.x) std::swap(p, q);
  const ProjectedVertex s = p, e = q;
  if (s.x > kLastStartColumn || e.x <= kWindowLeft || e.x == s.x) return;

  int32_t n = e.x - s.x;
  const int32_t d = e.y - s.y;
  const int32_t slope = std::abs(d) * kOne / n;
  const bool down = d >= 0;
  // The row in 1/128 rows; 32 bits hold every projected row with its fraction.
  int32_t r = int32_t(s.y) * kOne;
  int32_t col = s.x - kWindowLeft;
  if (col < 0) {
    // Skip to the window's first column in whole rows, dropping the fraction.
    const int32_t skipped = -col;
    n -= skipped;
    const int32_t rows = int32_t(int64_t(slope) * skipped / kOne);
    r = (int32_t(s.y) + (down ? rows : -rows)) * kOne;
    col = 0;
  }
  const int32_t step = down ? slope : -slope;
  // Columns right of the window would be dropped one by one; stopping there is the same.
  for (; n > 0 && col <= kLastColumn; --n, ++col, r += step) {
    int32_t row = (r >> kFractionBits) - kWindowTop;
    if (row < 0) row = 0;  // above the window: its first row, so the fill starts there
    if (row <= kLastRow) togglePoint(target, col, row);
  }
}

void drawFace(const ObjectFace& face, const ProjectedVertex* points, int pointCount) {
  const int n = face.cornerCount;
  if (n > kMaxFaceCorners) return;
  for (int k = 0; k < n; ++k) {
    if (face.corners[std::size_t(k)] >= pointCount) return;
  }
  for (uint8_t position : face.orientation) {
    if (position >= n) return;
  }
  auto corner = [&](int position) { return points[face.corners[std::size_t(position)]]; };
  const ProjectedVertex P = corner(face.orientation[0]), Q = corner(face.orientation[1]), R = corner(face.orientation[2]);
  // Projected coordinates are small; 64 bits only keep the products clear of any overflow.
  const int64_t turn = int64_t(Q.x - P.x) * (R.y - P.y) - int64_t(Q.y - P.y) * (R.x - P.x);
  if (turn > 0) return;  // turned away; 0 (seen edge-on) is drawn
  const EdgeTarget target = targetOfColourCode(face.colourCode);
  for (int k = 0; k < n; ++k) toggleEdge(corner(k), corner((k + 1) % n), target);
}

void drawObjectFaces() {
  clearBitPlane(objectBuffers[0]);
  clearBitPlane(objectBuffers[1]);
  const int count = vectorObject.faceCount < kObjectFaceCount ? vectorObject.faceCount : kObjectFaceCount;
  for (int f = count - 1; f >= 0; --f) drawFace(ObjectFaces[std::size_t(f)], projectedVertices.data(), kObjectVertexCount);
}

/*
 * Keeps the fixed model of the cubes and turns it into screen points once a frame. The vertex and
 * face tables never change: rotateObject starts from them each time, so rounding errors do not
 * build up from frame to frame. It fills rotatedVertices, which projectObject reads together with
 * objectDistance, so the two must run in that order. turnObject then moves the angles on for the
 * next frame. All of them share vectorObject, and the sine table must be built before the first
 * rotation.
 */
#include "scenes/cubes/cube_object.h"

#include "video/sine_table.h"

namespace {

// Largest first: cube n owns vertices 8n to 8n + 7. A corner of the largest lies about 346 from
// the centre, nearer than the starting distance of 450.
constexpr std::array<int16_t, 3> kHalfSizes = {200, 140, 80};
// Signs of (x, y, z) of the eight corners of every cube: the front square, then the back one.
constexpr int8_t kCornerSigns[8][3] = {{+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}, {-1, +1, +1},
                                       {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1}};

// Vertex 9, for example, is corner 1 of cube 1: (140, -140, 140).
constexpr std::array<ObjectVertex, kObjectVertexCount> makeVertices() {
  std::array<ObjectVertex, kObjectVertexCount> v{};
  for (std::size_t cube = 0; cube < kHalfSizes.size(); ++cube) {
    for (int i = 0; i < 8; ++i) {
      const int16_t h = kHalfSizes[cube];
      v[cube * 8 + i] = {int16_t(h * kCornerSigns[i][0]), int16_t(h * kCornerSigns[i][1]), int16_t(h * kCornerSigns[i][2])};
    }
  }
  return v;
}

// Reversing the orientation flips the sign of drawFace's cross product. It is needed where the
// corners run the other way round as seen from outside, or the face would show only when turned
// away.
constexpr ObjectFace quad(uint8_t colourCode, uint8_t a, uint8_t b, uint8_t c, uint8_t d, bool reversed) {
  ObjectFace f{colourCode, 4, {a, b, c, d}, {0, 1, 2}};
  if (reversed) f.orientation = {2, 1, 0};
  return f;
}

constexpr uint16_t kStartAngleY = 256;
constexpr uint16_t kStartDistance = 450;
// A multiple of the slide step of 3, so 107 steps bring it to exactly 0; the script stops sliding
// only at 0.
constexpr uint16_t kStartSplitOffset = 321;
constexpr uint16_t kStartFaceCount = 6;
constexpr uint16_t kPageBytes = 8000;

constexpr uint16_t kAngleMask = 4095;  // 4096 angles a turn
constexpr uint16_t kAngleStepX = 12;
constexpr uint16_t kAngleStepY = 10;
constexpr uint16_t kAngleStepZ = 15;

constexpr int32_t kProjectionScale = 256;
constexpr int32_t kCentreX = 280;
constexpr int32_t kCentreY = 250;

// a * t / 32768 rounded toward minus infinity, for each product on its own.
int16_t T(int16_t a, int16_t t) { return int16_t((int32_t(a) * t) >> 15); }

}  // namespace

const std::array<ObjectVertex, kObjectVertexCount> ObjectVertices = makeVertices();

// Six faces per cube, largest cube first, so a faceCount of 6 draws the outer cube alone and 18
// draws all three.
const std::array<ObjectFace, kObjectFaceCount> ObjectFaces = {
    quad(2, 0, 1, 2, 3, false),     quad(2, 4, 5, 6, 7, true),      quad(3, 0, 1, 5, 4, true),
    quad(3, 3, 2, 6, 7, false),     quad(1, 0, 3, 7, 4, false),     quad(1, 1, 5, 6, 2, false),
    quad(1, 8, 9, 10, 11, false),   quad(1, 12, 13, 14, 15, true),  quad(2, 8, 9, 13, 12, true),
    quad(2, 11, 10, 14, 15, false), quad(3, 8, 11, 15, 12, false),  quad(3, 9, 13, 14, 10, false),
    quad(2, 16, 17, 18, 19, false), quad(2, 20, 21, 22, 23, true),  quad(3, 16, 17, 21, 20, true),
    quad(3, 19, 18, 22, 23, false), quad(1, 16, 19, 23, 20, false), quad(1, 17, 21, 22, 18, false),
};

VectorObjectState vectorObject;
std::array<ObjectVertex, kObjectVertexCount> rotatedVertices;
std::array<ProjectedVertex, kObjectVertexCount> projectedVertices;
std::array<BitPlaneBuffer, 2> objectBuffers;

// With every projected point at zero no edge spans a column, so the scene's first pass, which
// draws before it projects, shows an empty picture.
void resetVectorObject() {
  vectorObject = {0, kStartAngleY, 0, kStartDistance, kStartSplitOffset, 0, kStartFaceCount, kPageBytes, 0};
  rotatedVertices = {};
  projectedVertices = {};
}

void rotateObject() {
  const SineEntry* table = sineTable();
  const SineEntry ax = table[vectorObject.angleX & kAngleMask];
  const SineEntry ay = table[vectorObject.angleY & kAngleMask];
  const SineEntry az = table[vectorObject.angleZ & kAngleMask];
  for (int i = 0; i < kObjectVertexCount; ++i) {
    const ObjectVertex& v = ObjectVertices[std::size_t(i)];
    const int16_t y1 = int16_t(T(v.z, ax.sin) + T(v.y, ax.cos));
    const int16_t z1 = int16_t(T(v.z, ax.cos) - T(v.y, ax.sin));
    const int16_t x2 = int16_t(T(z1, ay.sin) + T(v.x, ay.cos));
    const int16_t z2 = int16_t(T(z1, ay.cos) - T(v.x, ay.sin));
    const int16_t x3 = int16_t(T(y1, az.sin) + T(x2, az.cos));
    const int16_t y3 = int16_t(T(y1, az.cos) - T(x2, az.sin));
    // The turn about z leaves depth alone, so z2 is already final.
    rotatedVertices[std::size_t(i)] = {x3, y3, z2};
  }
}

void projectObject() {
  for (int i = 0; i < kObjectVertexCount; ++i) {
    const ObjectVertex& v = rotatedVertices[std::size_t(i)];
    // The object never comes nearer than its own size, so q stays positive; the floor of 1
    // only keeps a division by zero out of reach.
    int32_t q = int32_t(vectorObject.objectDistance) - v.z;
    if (q < 1) q = 1;
    // Multiplying before dividing keeps the precision, and needs 32 bits. At distance 450 a point
    // with x = 200, z = 200 has q = 250, and 51200 / 250 + 280 gives 484.
    projectedVertices[std::size_t(i)] = {int16_t(kProjectionScale * v.x / q + kCentreX),
                                         int16_t(kProjectionScale * v.y / q + kCentreY)};
  }
}

void turnObject() {
  vectorObject.angleX = uint16_t((vectorObject.angleX + kAngleStepX) & kAngleMask);
  vectorObject.angleY = uint16_t((vectorObject.angleY + kAngleStepY) & kAngleMask);
  vectorObject.angleZ = uint16_t((vectorObject.angleZ + kAngleStepZ) & kAngleMask);
}

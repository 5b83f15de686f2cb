// Three nested cubes centred on the origin: their vertices and faces, the animation state that
// turns, moves and splits them, and the rotation and projection into the drawing window.
#pragma once

#include <array>
#include <cstdint>

#include "scenes/planar/bit_plane.h"

constexpr int kObjectVertexCount = 24;
constexpr int kObjectFaceCount = 18;
constexpr int kMaxFaceCorners = 11;

struct ObjectVertex {
  int16_t x, y, z;
};

// Projected coordinates place the picture in the window x 120..439, y 150..349; the
// projection centre (280, 250) is screen pixel (160, 100).
struct ProjectedVertex {
  int16_t x, y;
};

struct ObjectFace {
  uint8_t colourCode;   // 0 or 1: buffer 1; 2: buffer 0; 3 and above: both
  uint8_t cornerCount;  // at most kMaxFaceCorners
  std::array<uint8_t, kMaxFaceCorners> corners;
  std::array<uint8_t, 3> orientation;  // positions in `corners` of P, Q, R of the visibility test
};

extern const std::array<ObjectVertex, kObjectVertexCount> ObjectVertices;
extern const std::array<ObjectFace, kObjectFaceCount> ObjectFaces;

struct VectorObjectState {
  uint16_t angleX, angleY, angleZ;  // SineTable indices
  uint16_t objectDistance;          // of the object's centre from the viewer
  uint16_t splitOffset;             // shift of the side cubes (slide-in) or of all (exit)
  uint16_t objectFrameCount;        // drives the script
  uint16_t faceCount;               // the first faceCount faces are drawn
  uint16_t backPage, frontPage;     // video addresses: drawn next, and the other
};

extern VectorObjectState vectorObject;
extern std::array<ObjectVertex, kObjectVertexCount> rotatedVertices;
extern std::array<ProjectedVertex, kObjectVertexCount> projectedVertices;
// Buffer 0 goes to video plane 0, buffer 1 to plane 1.
extern std::array<BitPlaneBuffer, 2> objectBuffers;

// The state at the start of the scene; the projected table all zeros.
void resetVectorObject();
// Rotated vertices from ObjectVertices and the three angles, about x, then y, then z.
void rotateObject();
// Projected vertices from the rotated ones and objectDistance.
void projectObject();
// One frame's turn: 12, 10 and 15 steps about x, y and z.
void turnObject();

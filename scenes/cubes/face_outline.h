// Faces drawn as outlines into the two one-bit buffers: one toggled pixel per column of every
// edge, so that xorFillDown turns each outline into a filled area.
#pragma once

#include <cstdint>

#include "scenes/cubes/cube_object.h"

// Which of objectBuffers an edge is toggled into: bit 0 buffer 0, bit 1 buffer 1.
enum class EdgeTarget : uint8_t { buffer0 = 1, buffer1 = 2, both = 3 };

EdgeTarget targetOfColourCode(uint8_t colourCode);

// Toggles one pixel per column from the end with the smaller x up to, not including, the
// column of the other end. Points above the window fold onto its first row; points below it,
// and columns right of it, are dropped.
void toggleEdge(ProjectedVertex p, ProjectedVertex q, EdgeTarget target);
// The face's outline, unless it turns away from the viewer. A face with a corner number outside
// `points` or more corners than a face can have is not drawn.
void drawFace(const ObjectFace& face, const ProjectedVertex* points, int pointCount);
// Clears both buffers and draws the first faceCount faces of ObjectFaces.
void drawObjectFaces();

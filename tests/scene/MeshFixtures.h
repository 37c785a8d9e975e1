// Meshes for the scene tests, as FOB geometry records: grids, cubes,
// cylinders and random meshes, and a Geometry built from a record the way the
// loader builds it (before preparation).
#pragma once

#include <cstdint>

#include "tools/FobWriter.h"
#include "scene/Geometry.h"

// w x h quads, two triangles each, one UV set with a seam at every fourth
// column; edges hard where (edge index % hardEvery == 0), none when 0;
// triangles of odd rows use material 1.
FobGeometry makeGrid(int w, int h, int hardEvery);
// A unit cube, 12 triangles; the twelve cube edges hard or soft, the six face
// diagonals soft.
FobGeometry makeCube(bool hardEdges);
// A capped cylinder of segments sides; the cap rims are hard edges.
FobGeometry makeCylinder(int segments);
// Random triangles over few positions, a random part of their edges (random
// flags), two UV sets and random materials (0 to materials - 1).
FobGeometry makeRandomMesh(uint32_t seed, int positions, int triangles, int materials);

// The Geometry the loader builds from record (all materials taken as valid).
Geometry geometryFrom(const FobGeometry& record);

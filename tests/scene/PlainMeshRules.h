// Plain, literal implementations of the mesh-preparation and strip rules,
// quadratic as written, kept here only to check the fast ones against.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scene/Geometry.h"

namespace plain {

// Edge sides, shading vertices and the triangles' shading corners.
void buildShadingVertices(Geometry& g);
// Material grouping by the swapping scan, one pass per material.
void groupByMaterial(std::vector<GeometryTriangle>& triangles);
// Render vertices by linear search; returns per render vertex
// {position, shading, uv0, uv1} and fills the triangles' render corners.
std::vector<std::array<int32_t, 4>> buildRenderVertices(Geometry& g);
// The 16-entry cache order of a triangle list.
std::vector<int32_t> cacheOrder(const std::vector<int32_t>& indices);
// The strip commands (DrawTriangleStrip per piece, then the remainder list).
std::vector<int32_t> stripCommands(const std::vector<int32_t>& indices);

}  // namespace plain

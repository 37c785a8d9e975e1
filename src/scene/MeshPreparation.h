// MeshPreparation: turns a Geometry as loaded into drawable data, once, when
// its object finishes loading: texture-unit need, shading vertices split at
// hard edges, triangles grouped by material, bounds, render vertices split by
// texture coordinates, the execute list (rewritten into strips or vertex-cache
// order) and the vertex buffer. Every step logs what it does.
//
// Each step gives the same vertices, order and lists as the plain rules it
// implements, but through hashed and adjacency look-ups, so a mesh prepares
// in time linear in its size (times its material count for the grouping,
// and the valence of a vertex for the walks around it). Buffers grow as
// needed: no vertex or list limit. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene/Geometry.h"

class Material;
class RenderContext;

class MeshPreparation {
public:
    using MaterialTable = std::span<const std::unique_ptr<Material>>;

    // While loading, per triangle: its unit face normal from the stored
    // positions, tangent and binormal from the last kept UV set; returns the
    // cull mode this triangle asks for (the last triangle's wins). A zero
    // file normal reverses the face normal.
    static CullMode computeTriangleVectors(const Geometry& geometry, GeometryTriangle& triangle, const Vector3& fileNormal);

    // All steps in order. context null: no vertex buffer (and the mesh still
    // counts as drawable when its texture need is at most 2).
    static void prepare(Geometry& geometry, MaterialTable materials, RenderContext* context, bool strips);

    // --- The steps, for tests --------------------------------------------------
    static int countTextureUnits(const Geometry& geometry, MaterialTable materials);
    // Fills the sides of every edge: the last triangle holding a -> b and the last holding b -> a.
    static void findEdgeSides(Geometry& geometry);
    // Shading vertices: one per smooth group around each position; fills the
    // triangles' shading corners. Needs findEdgeSides.
    static void buildShadingVertices(Geometry& geometry);
    // Groups the triangles by material, first-seen material first (the
    // swapping order of the plain rule).
    static void groupByMaterial(std::vector<GeometryTriangle>& triangles);
    // Render vertices for every distinct (position, shading vertex, UV indices).
    static void buildRenderVertices(Geometry& geometry);
    // The execute list of draw commands and the translucency flags; strips
    // chooses the strip rewrite, else the vertex-cache order.
    static void buildExecuteList(Geometry& geometry, MaterialTable materials, bool strips);
    // Replaces every DrawTriangleList of list by strips or cache order.
    static std::vector<int32_t> rewriteDrawLists(const std::vector<int32_t>& list, bool strips);
};

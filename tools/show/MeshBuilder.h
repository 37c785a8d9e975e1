// MeshBuilder: builds FOB geometries for the sample show from positions and
// triangles. Each triangle is wound so that its exported face normal points
// along an outward hint, carries one UV triple, and the edge list is made at
// the end: an edge between faces that meet at more than the crease angle is
// hard, every other shared edge soft (edges missing from the list would all
// be hard). The shapes the show uses (boxes, spheres, cylinders, grids) are
// built on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/FobWriter.h"

class MeshBuilder {
public:
    MeshBuilder(const std::string& name, int node, int material);

    int vertex(Vector3 position, Vector3 colour = {0, 0, 0});
    // Triangle a, b, c with its UVs, wound so that its face normal has a
    // positive dot product with outward.
    void triangle(int a, int b, int c, Vector3 outward, std::array<std::array<float, 2>, 3> uv = {});
    void quad(int a, int b, int c, int d, Vector3 outward, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
    void setMaterial(int m) { material = m; }
    int vertexCount() const { return static_cast<int>(geometry.vertices.size()); }
    Vector3 position(int i) const;

    // The geometry with its edges; creaseDegrees decides which are hard.
    FobGeometry finish(float creaseDegrees = 40.0f, bool shadows = true);

    // Shapes. Boxes have hard edges and one picture per face; spheres and
    // cylinders are smooth; grids lie in y = height facing +y.
    static FobGeometry box(const std::string& name, int node, Vector3 centre, Vector3 half, int material,
                           float uvRepeat = 1.0f);
    static FobGeometry sphere(const std::string& name, int node, Vector3 centre, float radius, int rings,
                              int segments, int material);
    // A closed cylinder along y from y0 to y1, radius r0 at y0 and r1 at y1.
    static void addCylinder(MeshBuilder& mesh, Vector3 base, float y0, float y1, float r0, float r1, int segments);
    static FobGeometry grid(const std::string& name, int node, float half, float height, int cells, int material,
                            float uvRepeat);

private:
    FobGeometry geometry;
    int material;
};

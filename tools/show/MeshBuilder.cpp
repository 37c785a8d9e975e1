/*
 * Builds one FobGeometry at a time: vertex appends a point, triangle fixes the winding against an
 * outward hint and appends three fresh UVs to UV set 0, so no UV entry is ever shared, and finish
 * derives the edge list from the faces gathered so far. The static shapes each make a local
 * builder, add faces and call finish. addCylinder only adds faces to a builder it is given, so the
 * caller must still call finish. Vertex indices are positions in geometry.vertices and stay valid
 * because vertices are only appended.
 */
#include "tools/show/MeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {
constexpr float kPi = 3.14159265f;
}

MeshBuilder::MeshBuilder(const std::string& name, int node, int material) : material(material) {
    geometry.name = name;
    geometry.node = node;
    // One UV set is created here because triangle always writes into set 0.
    geometry.uvSets.resize(1);
}

int MeshBuilder::vertex(Vector3 position, Vector3 colour) {
    // Each vertex row is x, y, z, a fourth value of 1, then the three colour values.
    geometry.vertices.push_back({position.x, position.y, position.z, 1, colour.x, colour.y, colour.z});
    // The new vertex is last, so its index is the count minus one; triangle and quad take these
    // indices.
    return vertexCount() - 1;
}

Vector3 MeshBuilder::position(int i) const {
    const auto& v = geometry.vertices[static_cast<size_t>(i)];
    return {v[0], v[1], v[2]};
}

void MeshBuilder::triangle(int a, int b, int c, Vector3 outward, std::array<std::array<float, 2>, 3> uv) {
    // The exported normal of a triangle wound a, b, c: (a - c) x (b - c).
    Vector3 normal = (position(a) - position(c)).cross(position(b) - position(c));
    // Swapping b with c reverses the cross product. The matching UVs are swapped too, so each UV
    // stays with its vertex. A zero dot product, from a degenerate triangle or a hint lying in its
    // plane, leaves the winding as given.
    if (normal.dot(outward) < 0.0f) {
        std::swap(b, c);
        std::swap(uv[1], uv[2]);
        normal = -normal;
    }
    std::vector<std::array<float, 2>>& set = geometry.uvSets[0];
    // UVs are appended per triangle, so first is the index of this triangle's first UV and the
    // three are consecutive.
    const int first = static_cast<int>(set.size());
    set.insert(set.end(), uv.begin(), uv.end());
    FobTriangle t;
    t.vertices = {a, b, c};
    t.uv = {{first, first + 1, first + 2}};
    // The normal is stored unnormalised, with a length of twice the triangle's area; finish
    // normalises its own copy.
    t.normal = normal;
    t.material = material;
    geometry.triangles.push_back(t);
}

// The quad is split along the a–c diagonal. a gets (u0, v0), b gets (u1, v0), c gets (u1, v1) and
// d gets (u0, v1).
void MeshBuilder::quad(int a, int b, int c, int d, Vector3 outward, float u0, float v0, float u1, float v1) {
    triangle(a, b, c, outward, {{{u0, v0}, {u1, v0}, {u1, v1}}});
    triangle(a, c, d, outward, {{{u0, v0}, {u1, v1}, {u0, v1}}});
}

FobGeometry MeshBuilder::finish(float creaseDegrees, bool shadows) {
    // Each undirected edge with the normals of the faces on it.
    std::map<std::pair<int, int>, std::vector<Vector3>> faces;
    for (const FobTriangle& t : geometry.triangles) {
        Vector3 n = t.normal;
        n.normalise();
        for (int k = 0; k < 3; ++k) {
            const int a = t.vertices[size_t(k)], b = t.vertices[size_t((k + 1) % 3)];
            // Keying on (min, max) lets both directions of an edge collect into the same entry.
            faces[{std::min(a, b), std::max(a, b)}].push_back(n);
        }
    }
    // With the default 40 degrees the limit is about 0.766. Faces meeting at 30 degrees (dot
    // 0.866) are smooth, while a box's 90-degree corner (dot 0) is hard.
    const float limit = std::cos(creaseDegrees * kPi / 180.0f);
    geometry.edges.clear();
    for (const auto& [edge, normals] : faces) {
        // An edge with one face (a border) or with more than two faces is always hard. Edges come
        // out in the map's sorted (first, second) order.
        bool smooth = normals.size() == 2 && normals[0].dot(normals[1]) >= limit;
        geometry.edges.push_back({smooth ? 1 : 0, edge.first, edge.second});
    }
    geometry.castsShadows = shadows ? 1 : 0;
    // Every geometry receives shadows; only casting follows the argument.
    geometry.receivesShadows = 1;
    return geometry;
}

FobGeometry MeshBuilder::box(const std::string& name, int node, Vector3 centre, Vector3 half, int material,
                             float uvRepeat) {
    MeshBuilder mesh(name, node, material);
    // Bit 0 of i picks the x side, bit 1 y and bit 2 z. For example, i = 5 (binary 101) gives +x,
    // -y, +z.
    for (int i = 0; i < 8; ++i) {
        mesh.vertex({centre.x + ((i & 1) ? half.x : -half.x), centre.y + ((i & 2) ? half.y : -half.y),
                     centre.z + ((i & 4) ? half.z : -half.z)});
    }
    // Each face lists its corners in order round the rectangle. The diagonal between the two
    // coplanar halves has a dot product of 1, so it is soft while the box edges are hard.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const Vector3 out[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        mesh.quad(faces[f][0], faces[f][1], faces[f][2], faces[f][3], out[f], 0, 0, uvRepeat, uvRepeat);
    }
    return mesh.finish();
}

FobGeometry MeshBuilder::sphere(const std::string& name, int node, Vector3 centre, float radius, int rings,
                                int segments, int material) {
    MeshBuilder mesh(name, node, material);
    // Vertex layout: the top pole is index 0, then rings - 1 rings of segments vertices each, then
    // the bottom pole. This needs rings of at least 2 for at(1, s) to exist.
    const int top = mesh.vertex(centre + Vector3{0, radius, 0});
    for (int r = 1; r < rings; ++r) {
        const float phi = kPi * float(r) / float(rings);
        for (int s = 0; s < segments; ++s) {
            const float theta = 2 * kPi * float(s) / float(segments);
            mesh.vertex(centre + Vector3{radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
                                         radius * std::sin(phi) * std::sin(theta)});
        }
    }
    const int bottom = mesh.vertex(centre - Vector3{0, radius, 0});
    // s % segments closes the seam: with 8 segments, at(1, 8) is vertex 1 again. The UVs still
    // reach u = 1 there because UVs are per triangle.
    const auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
    // The centroid minus the centre points out of a convex sphere, which is enough for triangle's
    // winding test.
    const auto outward = [&](int a, int b, int c) {
        return (mesh.position(a) + mesh.position(b) + mesh.position(c)) * (1.0f / 3.0f) - centre;
    };
    for (int s = 0; s < segments; ++s) {
        const float u0 = float(s) / float(segments), u1 = float(s + 1) / float(segments);
        // Each pole cap is one triangle per segment, with its pole UV at the middle of the
        // segment's u range.
        const float vTop = 1.0f / float(rings), vBottom = 1.0f - vTop;
        int a = top, b = at(1, s), c = at(1, s + 1);
        mesh.triangle(a, b, c, outward(a, b, c), {{{(u0 + u1) / 2, 0}, {u0, vTop}, {u1, vTop}}});
        for (int r = 1; r + 1 < rings; ++r) {
            const float v0 = float(r) / float(rings), v1 = float(r + 1) / float(rings);
            const int p = at(r, s), q = at(r, s + 1), w = at(r + 1, s + 1), x = at(r + 1, s);
            mesh.triangle(p, q, w, outward(p, q, w), {{{u0, v0}, {u1, v0}, {u1, v1}}});
            mesh.triangle(p, w, x, outward(p, w, x), {{{u0, v0}, {u1, v1}, {u0, v1}}});
        }
        a = bottom, b = at(rings - 1, s + 1), c = at(rings - 1, s);
        mesh.triangle(a, b, c, outward(a, b, c), {{{(u0 + u1) / 2, 1}, {u1, vBottom}, {u0, vBottom}}});
    }
    // A crease of 80 degrees keeps neighbouring facets of a coarse sphere smooth; with 16 segments
    // they differ by about 22.5 degrees.
    return mesh.finish(80.0f);
}

void MeshBuilder::addCylinder(MeshBuilder& mesh, Vector3 base, float y0, float y1, float r0, float r1,
                              int segments) {
    // first marks where this cylinder's vertices start, so several cylinders can share one
    // builder. The layout is a ring at y0, a ring at y1, then the two cap centres.
    const int first = mesh.vertexCount();
    for (int ring = 0; ring < 2; ++ring) {
        const float y = ring ? y1 : y0, r = ring ? r1 : r0;
        for (int s = 0; s < segments; ++s) {
            const float theta = 2 * kPi * float(s) / float(segments);
            mesh.vertex(base + Vector3{r * std::cos(theta), y, r * std::sin(theta)});
        }
    }
    const int lower = mesh.vertex(base + Vector3{0, y0, 0});
    const int upper = mesh.vertex(base + Vector3{0, y1, 0});
    for (int s = 0; s < segments; ++s) {
        const int a = first + s, b = first + (s + 1) % segments;
        const int c = b + segments, d = a + segments;
        // The hint points through the middle of segment s, between its two vertex columns.
        const float theta = 2 * kPi * (float(s) + 0.5f) / float(segments);
        const float u0 = float(s) / float(segments), u1 = float(s + 1) / float(segments);
        mesh.quad(a, b, c, d, {std::cos(theta), 0, std::sin(theta)}, u0, 0, u1, 1);
        // Cap hints are flipped when y0 > y1, so a cylinder built downward still faces outward.
        mesh.triangle(lower, b, a, {0, y0 < y1 ? -1.0f : 1.0f, 0});
        mesh.triangle(upper, d, c, {0, y0 < y1 ? 1.0f : -1.0f, 0});
    }
}

FobGeometry MeshBuilder::grid(const std::string& name, int node, float half, float height, int cells, int material,
                              float uvRepeat) {
    MeshBuilder mesh(name, node, material);
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
            // Vertices are (cells + 1) squared, row by row in z and then x along each row.
            mesh.vertex({-half + 2 * half * float(x) / float(cells), height, -half + 2 * half * float(z) / float(cells)});
        }
    }
    // step spreads uvRepeat over the whole grid, so u and v run from 0 to uvRepeat edge to edge.
    const float step = uvRepeat / float(cells);
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            // a + 1 is the next vertex in x, a + cells + 1 the one below in z, and a + cells + 2
            // the diagonal. With cells = 2, a = 0 gives the quad 0, 1, 4, 3.
            const int a = z * (cells + 1) + x;
            mesh.quad(a, a + 1, a + cells + 2, a + cells + 1, {0, 1, 0}, float(x) * step, float(z) * step,
                      float(x + 1) * step, float(z + 1) * step);
        }
    }
    // A 10-degree crease leaves every shared edge of the flat grid soft; the grid casts no
    // shadows.
    return mesh.finish(10.0f, false);
}

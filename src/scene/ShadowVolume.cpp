/*
 * Builds the stencil shadow volume of one mesh, then rebuilds it per light and draws it. build
 * copies positions, shared edges and file-ordered triangles once and sizes every array.
 * setPositions optionally replaces positions for a skinned mesh. buildFor then places the
 * positions, writes each vertex's near and far copy into volume, scores every triangle's facing
 * and emits side quads and caps into indices. isVisible can cull the volume first. draw uploads
 * volume and renders both stencil passes. build must come first: buildFor returns 0 until then,
 * and draw needs the index count buildFor leaves.
 */
#include "scene/ShadowVolume.h"

#include <algorithm>
#include <cmath>

#include "render/RenderContext.h"
#include "scene/Geometry.h"

namespace {

// The unit axes of a matrix's 3x3 part (rows); an axis of no length stays zero.
void unitAxes(const Matrix4x3& m, Vector3 axes[3]) {
    // Scale is stripped so rotated normals stay unit length; a row (2,0,0) becomes (1,0,0).
    for (int r = 0; r < 3; ++r) {
        axes[r] = {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]};
        const float length = axes[r].length();
        if (length == 1.0f) continue;
        axes[r] = length > ShadowVolume::kEpsilon ? axes[r] * (1.0f / length) : Vector3{};
    }
}

}  // namespace

void ShadowVolume::build(const Geometry& g, RenderContext* context, bool isChanging) {
    changing = isChanging;
    positions = g.positions;
    vertexCount = int(positions.size());
    worldPositions.assign(positions.size(), Vector3{});
    // In file order: the edges name their triangles by the order before grouping.
    triangles.assign(g.triangles.size(), Triangle{{0, 0, 0}, {}});
    for (const GeometryTriangle& t : g.triangles) {
        if (t.fileIndex < 0 || size_t(t.fileIndex) >= triangles.size()) continue;
        triangles[size_t(t.fileIndex)] = {{t.positions[0], t.positions[1], t.positions[2]}, {}};
    }
    computePlanes();
    facing.assign(triangles.size(), 0.0f);
    // An edge with one triangle never lies on the silhouette: keep only the shared ones.
    edges.clear();
    for (const GeometryEdge& e : g.edges) {
        if (e.side[0] >= 0 && e.side[1] >= 0) edges.push_back({e.a, e.b, {e.side[0], e.side[1]}});
    }
    // Six floats per position: the near copy's xyz, then the far copy's xyz, so position i is
    // vertex 2i near and 2i+1 far.
    volume.assign(positions.size() * 6, 0.0f);
    // Sized for the worst case, every shared edge a silhouette (6 indices) plus caps (3 per
    // triangle), so buildFor never writes past the end.
    indices.assign(edges.size() * 6 + triangles.size() * 3, 0);
    indexCount = 0;
    if (context) {
        VertexArrays arrays;
        arrays.positions = volume.data();
        // The buffer holds both copies of every position; its contents are replaced by each draw.
        vertexBuffer = context->createVertexBuffer(1, 2 * vertexCount, arrays);
    }
    built = true;
}

void ShadowVolume::computePlanes() {
    for (Triangle& t : triangles) {
        const Vector3& p0 = positions[size_t(t.v[0])];
        // With this cross order a facing of 0 or more means the triangle faces away from the
        // light.
        t.normal = (positions[size_t(t.v[2])] - p0).cross(positions[size_t(t.v[1])] - p0);
        const float length = t.normal.length();
        t.normal = length > kEpsilon ? t.normal * (1.0f / length) : Vector3{};
    }
}

void ShadowVolume::setPositions(std::span<const Vector3> deformed) {
    // A skinned mesh whose deformed count differs keeps its previous positions.
    if (deformed.size() != positions.size()) return;
    std::copy(deformed.begin(), deformed.end(), positions.begin());
}

int ShadowVolume::buildFor(const Matrix4x3& world, const Vector3& light, float reach, bool caps) {
    // Reset first so a volume not yet built draws nothing.
    indexCount = 0;
    if (!built) return 0;
    // Component by component: the placed position is stored as three floats
    // and read back from registers, never as a whole vector from memory.
    const float* m = world.m;
    float* out = volume.data();
    for (size_t i = 0; i < positions.size(); ++i, out += 6) {
        const Vector3& p = positions[i];
        // Rows 0 to 2 of m are the axes and m[9..11] the translation: placed = x*row0 + y*row1 +
        // z*row2 + translation.
        const float wx = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9];
        const float wy = p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10];
        const float wz = p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11];
        Vector3& placed = worldPositions[i];
        placed.x = wx, placed.y = wy, placed.z = wz;
        const float dx = wx - light.x, dy = wy - light.y, dz = wz - light.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (length > kEpsilon) {
            const float inverse = 1.0f / length;
            const float ux = dx * inverse, uy = dy * inverse, uz = dz * inverse;
            // The far copy lies at distance reach from the light whatever the vertex's own
            // distance: a vertex 3 from the light with reach 10 ends 10 from it.
            out[0] = wx + ux * kSurfaceOffset, out[1] = wy + uy * kSurfaceOffset, out[2] = wz + uz * kSurfaceOffset;
            out[3] = light.x + ux * reach, out[4] = light.y + uy * reach, out[5] = light.z + uz * reach;
        } else {
            // A vertex on the light has no direction: both copies stay on the surface.
            out[0] = out[3] = wx, out[1] = out[4] = wy, out[2] = out[5] = wz;
        }
    }
    // Stored normals no longer match deformed positions, so the planes come from the placed
    // vertices.
    if (changing) {
        // Planes straight from the placed positions.
        for (size_t t = 0; t < triangles.size(); ++t) {
            const Triangle& tri = triangles[t];
            const Vector3& p0 = worldPositions[size_t(tri.v[0])];
            Vector3 n = (worldPositions[size_t(tri.v[2])] - p0).cross(worldPositions[size_t(tri.v[1])] - p0);
            const float length = n.length();
            n = length > kEpsilon ? n * (1.0f / length) : Vector3{};
            facing[t] = n.dot(light - p0);
        }
    } else {
        Vector3 axes[3];
        unitAxes(world, axes);
        for (size_t t = 0; t < triangles.size(); ++t) {
            const Triangle& tri = triangles[t];
            const Vector3 n = axes[0] * tri.normal.x + axes[1] * tri.normal.y + axes[2] * tri.normal.z;
            facing[t] = n.dot(light - worldPositions[size_t(tri.v[0])]);
        }
    }
    uint32_t* idx = indices.data();
    for (const Edge& e : edges) {
        const float f1 = facing[size_t(e.side[0])];
        // A product of 0 or more means both triangles face the same way, or one has facing 0, so
        // the edge is not a silhouette.
        if (f1 * facing[size_t(e.side[1])] >= 0.0f) continue;
        const uint32_t a = uint32_t(2 * e.a), b = uint32_t(2 * e.b);
        // The winding depends on which of the edge's triangles has facing of 0 or more, so
        // swapping a and b reverses the quad.
        if (f1 >= 0.0f) {
            idx[0] = a, idx[1] = b, idx[2] = b + 1, idx[3] = a, idx[4] = b + 1, idx[5] = a + 1;
        } else {
            idx[0] = b, idx[1] = a, idx[2] = a + 1, idx[3] = b, idx[4] = a + 1, idx[5] = b + 1;
        }
        idx += 6;
    }
    if (caps) {
        for (size_t t = 0; t < triangles.size(); ++t) {
            // Triangles facing away take their far copies and the others their near copies,
            // closing both ends.
            const uint32_t away = facing[t] >= 0.0f ? 1u : 0u;
            for (int k = 0; k < 3; ++k) *idx++ = uint32_t(2 * triangles[t].v[k]) + away;
        }
    }
    indexCount = int(idx - indices.data());
    return indexCount;
}

bool ShadowVolume::isVisible(const Matrix4x3& world, const BoundingBox& meshBounds, const Vector3& light,
                             float lightRange, const Matrix4x3& view, RenderContext& context, bool boundaryBoxes) {
    const Vector3 m = world.transformPoint(meshBounds.centre());
    // The largest axis, so a stretched node keeps its whole box inside the square.
    Vector3 rows[3];
    float largest = 0.0f;
    for (int r = 0; r < 3; ++r) {
        rows[r] = {world.m[3 * r], world.m[3 * r + 1], world.m[3 * r + 2]};
        largest = std::max(largest, rows[r].length());
    }
    // A sphere radius over the box: diagonal 4 with largest axis 2 gives r = 4.
    const float r = 0.5f * meshBounds.diagonal() * largest;
    Vector3 dir = m - light;
    const float distance = dir.length();
    if (distance <= kEpsilon) return true;  // the light sits inside: no square to build
    dir = dir * (1.0f / distance);
    // Two unit vectors across the direction from the light.
    const Vector3 helper = std::fabs(dir.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 u = dir.cross(helper);
    u.normalise();
    const Vector3 v = dir.cross(u);
    cullBox.reset();
    // Bits 0 and 1 of k pick the signs of the four corners of a square of half-side r across dir.
    for (int k = 0; k < 4; ++k) {
        const Vector3 corner = m + u * ((k & 1) ? r : -r) + v * ((k & 2) ? r : -r);
        // The near face sits r toward the light from the mesh centre.
        cullBox.extend(corner - dir * r);
        Vector3 ray = corner - light;
        const float length = ray.length();
        // The ray through each corner is stretched to lightRange from the light; a negative range
        // collapses it onto the light.
        if (length > kEpsilon) cullBox.extend(light + ray * (std::max(lightRange, 0.0f) / length));
    }
    cullBox.makeCorners();
    if (boundaryBoxes) context.drawBoundingBox(cullBox, view);
    return cullBox.isPossiblyVisible(view, context.getFrustumBox());
}

void ShadowVolume::draw(RenderContext& context) {
    if (indexCount == 0 || vertexBuffer < 0) return;
    VertexArrays arrays;
    arrays.positions = volume.data();
    context.updateVertexBuffer(vertexBuffer, 2 * vertexCount, arrays);
    // Uploaded on every draw because buildFor rewrites volume.
    if (!context.useVertexBuffer(vertexBuffer)) return;
    // Culling front faces first lets back faces increment; the second pass decrements on front
    // faces and leaves back-face culling set afterwards.
    context.setStencilOp(kStencilKeep, kStencilIncrement, kStencilKeep);
    context.setCullMode(kCullFront);
    context.drawTriangles(indices.data(), indexCount);
    context.setStencilOp(kStencilKeep, kStencilDecrement, kStencilKeep);
    context.setCullMode(kCullBack);
    context.drawTriangles(indices.data(), indexCount);
}

/*
 * Turns a loaded mesh into drawable data. prepare runs the steps in a fixed order, each reading
 * what the one before wrote into the Geometry. It counts the texture units the materials need,
 * fills the edge sides and shading vertices, and groups the triangles by material. It then takes
 * the bounds, splits shading vertices into render vertices by UV indices, encodes material and
 * texture changes and triangle indices as an execute list, and registers a vertex buffer.
 * computeTriangleVectors reads the file UV coordinates, which buildRenderVertices releases, so it
 * must run before that step.
 */
#include "scene/MeshPreparation.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "core/ErrorLog.h"
#include "motion/Material.h"
#include "render/RenderContext.h"
#include "scene/StripBuilder.h"
#include "scene/VertexCacheOrder.h"

namespace {

// The textures a triangle's material draws with, in unit order.
struct TexturePair {
    // -1 marks an empty slot, the same value the execute list uses for no texture.
    int32_t first = -1;
    int32_t second = -1;
};

TexturePair texturesOf(const Material& m) {
    TexturePair pair;
    const Material::Textures& t = m.textures();
    // The first two present textures in this order fill the pair and the rest are dropped.
    // Example: layer1 -1, layer2 5, specular 7, bump 9 gives (5, 7).
    for (int32_t index : {t.layer1, t.layer2, t.specular, t.bump}) {
        if (index == -1) continue;
        if (pair.first == -1) {
            pair.first = index;
        } else if (pair.second == -1) {
            pair.second = index;
        }
    }
    return pair;
}

void registerVertexBuffer(Geometry& g, RenderContext* context) {
    // Only two texture sets are registered below, so a geometry needing more gets a warning and no
    // buffer, and drawable is not set here.
    if (g.textureUnits > 2) {
        logWarning(g_errorLog, "Geometry %s needs %d texture units; it is not drawn", g.name.c_str(), g.textureUnits);
        return;
    }
    // Without a render context there is no GL work: the geometry counts as drawable and
    // vertexBuffer keeps its value.
    if (!context) {
        g.drawable = true;
        return;
    }
    RenderVertices& r = g.renderVertices;
    VertexArrays arrays;
    arrays.positions = r.positions.data();
    // Bump-mapped meshes pass the bump colours as vertex colours in place of the file colours;
    // with neither, no colour array is passed.
    if (g.bumpMapped) {
        arrays.colours = r.bumpColours.data();
    } else if (g.hasVertexColours) {
        arrays.colours = r.colours.data();
    }
    // The bump vectors go in as secondary colours only when a specular material also needs them.
    if (g.bumpMapped && g.hasSpecularMaterial) arrays.secondaryColours = r.bumpVectors.data();
    arrays.normals = r.normals.data();
    const float* set0 = g.uvSetCount > 0 ? r.uv[0].data() : nullptr;
    // With one UV set, unit 1 reuses set 0; with none, both units get null.
    const float* set1 = g.uvSetCount > 1 ? r.uv[1].data() : set0;
    if (g.textureUnits >= 1) arrays.textureSets[0] = set0;
    if (g.textureUnits == 2) arrays.textureSets[1] = set1;
    // Skinned and bump-mapped meshes register with usage 1, all others with 0.
    const int usage = (g.skinCluster >= 0 || g.bumpMapped) ? 1 : 0;
    g.vertexBuffer = context->createVertexBuffer(usage, r.count(), arrays);
    // A negative index from the context leaves the geometry undrawable.
    g.drawable = g.vertexBuffer >= 0;
}

}  // namespace

CullMode MeshPreparation::computeTriangleVectors(const Geometry& g, GeometryTriangle& tri, const Vector3& fileNormal) {
    const Vector3& p0 = g.positions[size_t(tri.positions[0])];
    const Vector3& p1 = g.positions[size_t(tri.positions[1])];
    const Vector3& p2 = g.positions[size_t(tri.positions[2])];
    // The normal follows corner order: for p0 (0,0,0), p1 (1,0,0), p2 (0,1,0), (p0 - p2) x (p1 -
    // p2) = (0,-1,0) x (1,-1,0) = (0,0,1).
    tri.normal = (p0 - p2).cross(p1 - p2);
    tri.normal.normalise();
    tri.tangent = {};
    tri.binormal = {};
    if (g.uvSetCount > 0) {
        // The last kept set is used, the second when there are two.
        const int set = g.uvSetCount - 1;
        const float* uv = g.uvCoordinates[set].data();
        const float* t0 = uv + 2 * tri.uv[set][0];
        const float* t1 = uv + 2 * tri.uv[set][1];
        const float* t2 = uv + 2 * tri.uv[set][2];
        const Vector3 e1 = p1 - p0;
        const Vector3 e2 = p2 - p0;
        const float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
        const float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
        // With the triangle above and UVs (0,0), (1,0), (0,1), det is 1, giving tangent (1,0,0)
        // and binormal (0,1,0); UVs in a line give det 0 and leave both zero.
        const float det = du1 * dv2 - du2 * dv1;
        if (det != 0.0f) {
            tri.tangent = (e1 * dv2 - e2 * dv1) * (1.0f / det);
            tri.binormal = (e2 * du1 - e1 * du2) * (1.0f / det);
            tri.tangent.normalise();
            tri.binormal.normalise();
        }
    }
    // The file normal is converted like the positions, (-x, -y, z), before comparing.
    Vector3 exported{-fileNormal.x, -fileNormal.y, fileNormal.z};
    if (exported.length() != 0.0f) {
        exported.normalise();
        // A file normal against the computed one means the winding runs the other way, so front
        // faces are culled.
        return exported.dot(tri.normal) < 0.0f ? kCullFront : kCullBack;
    }
    // With no file normal to compare, the normal is flipped and front faces are culled.
    tri.normal = -tri.normal;
    return kCullFront;
}

int MeshPreparation::countTextureUnits(const Geometry& g, MaterialTable materials) {
    int need = 0;
    for (const GeometryTriangle& tri : g.triangles) {
        const Material::Textures& t = materials[size_t(tri.material)]->textures();
        // Each present texture takes a unit; the geometry needs the most that any one triangle's
        // material uses, 0 to 4.
        const int count = (t.specular != -1) + (t.layer1 != -1) + (t.layer2 != -1) + (t.bump != -1);
        if (count > need) need = count;
    }
    return need;
}

namespace {

// With few materials the plain scan is cheapest: one pass over the rest of
// the list per material.
constexpr size_t kScanMaterials = 8;

// The plain rule on slots: each group's first triangle is at slot i, and the
// scan from i + 1 swaps every triangle of its material into the next slot.
void groupByScanning(std::vector<int32_t>& order, std::vector<int32_t>& material) {
    // Example: materials A B A C B. At i 0, the A at slot 2 swaps into slot 1, giving A A B C B;
    // at i 2, the B at slot 4 swaps into slot 3, giving A A B B C. Groups come out in order of
    // first appearance.
    const size_t n = order.size();
    for (size_t i = 0; i < n;) {
        const int32_t m = material[i];
        size_t fill = i + 1;
        for (size_t j = i + 1; j < n; ++j) {
            if (material[j] != m) continue;
            std::swap(order[j], order[fill]);
            std::swap(material[j], material[fill]);
            ++fill;
        }
        i = fill;
    }
}

// The same swaps made directly: each material's triangles, visited in their
// current order, swap with whatever fills the next slot. Only the swaps
// cost, and each places one triangle for good.
void groupBySorting(std::vector<int32_t>& order, const std::vector<GeometryTriangle>& triangles) {
    const size_t n = order.size();
    std::vector<int32_t> where(n);  // slot of each triangle
    std::vector<int32_t> byMaterial(n);
    // where starts as the identity; the stable sort makes each material's triangles contiguous in
    // byMaterial, in file order.
    for (size_t t = 0; t < n; ++t) where[t] = byMaterial[t] = int32_t(t);
    std::stable_sort(byMaterial.begin(), byMaterial.end(),
                     [&](int32_t a, int32_t b) { return triangles[size_t(a)].material < triangles[size_t(b)].material; });
    std::unordered_map<int32_t, std::pair<size_t, size_t>> members;  // material -> range of byMaterial
    for (size_t k = 0; k < n;) {
        const int32_t material = triangles[size_t(byMaterial[k])].material;
        size_t end = k + 1;
        while (end < n && triangles[size_t(byMaterial[end])].material == material) ++end;
        // members maps each material to its range in byMaterial; entries move inside a range, but
        // the range stays fixed.
        members.emplace(material, std::make_pair(k, end));
        k = end;
    }
    size_t i = 0;
    while (i < n) {
        const auto [from, to] = members.at(triangles[size_t(order[i])].material);
        int32_t* group = byMaterial.data();
        // Slots before i hold finished groups, so every remaining member sits at slot i or later,
        // and the one at slot i sorts first.
        std::sort(group + from, group + to, [&](int32_t a, int32_t b) { return where[size_t(a)] < where[size_t(b)]; });
        // The first is the triangle at slot i; the others follow in slot order.
        size_t fill = i + 1;
        for (size_t k = from + 1; k < to; ++k) {
            const int32_t t = group[k];
            const size_t j = size_t(where[size_t(t)]);
            // A swap updates where for both triangles, so later groups still find their members'
            // current slots.
            if (j != fill) {
                const int32_t displaced = order[fill];
                order[fill] = t;
                order[j] = displaced;
                where[size_t(t)] = int32_t(fill);
                where[size_t(displaced)] = int32_t(j);
            }
            ++fill;
        }
        i = fill;
    }
}

}  // namespace

void MeshPreparation::groupByMaterial(std::vector<GeometryTriangle>& triangles) {
    // The slots are worked out on indices; the triangles then move once.
    const size_t n = triangles.size();
    std::vector<int32_t> order(n);  // triangle at each slot
    std::vector<int32_t> material(n);
    std::vector<int32_t> seen;
    for (size_t t = 0; t < n; ++t) {
        order[t] = int32_t(t);
        material[t] = triangles[t].material;
        // seen grows to at most kScanMaterials + 1 entries, which is enough to tell whether there
        // are more than kScanMaterials materials without listing them all.
        if (seen.size() <= kScanMaterials && std::find(seen.begin(), seen.end(), material[t]) == seen.end()) {
            seen.push_back(material[t]);
        }
    }
    if (seen.size() <= kScanMaterials) {
        groupByScanning(order, material);
    } else {
        groupBySorting(order, triangles);
    }
    // Slot k takes triangle order[k]: follow each cycle of the permutation.
    for (size_t start = 0; start < n; ++start) {
        if (order[start] == int32_t(start)) continue;
        // Example: order 2 0 1. T0 is held, slot 0 takes T2, slot 2 takes T1, and the cycle closes
        // with slot 1 taking T0: T2 T0 T1. Setting order[slot] = slot marks done slots so later
        // starts skip them; each triangle is copied once.
        GeometryTriangle held = triangles[start];
        size_t slot = start;
        for (;;) {
            const size_t from = size_t(order[slot]);
            order[slot] = int32_t(slot);
            if (from == start) break;
            triangles[slot] = triangles[from];
            slot = from;
        }
        triangles[slot] = held;
    }
}

void MeshPreparation::buildRenderVertices(Geometry& g) {
    RenderVertices& r = g.renderVertices;
    // The render vertices are rebuilt from scratch on each call.
    r = RenderVertices();
    // First the keys: render vertices made so far per shading vertex (a
    // shading vertex fixes the position), as a chain through the render
    // vertices. Then the arrays, each allocated once.
    std::vector<int32_t> firstOf(g.shadingVertices.size(), -1);
    std::vector<int32_t> nextOf;
    for (GeometryTriangle& tri : g.triangles) {
        for (int c = 0; c < 3; ++c) {
            const int32_t shading = tri.shading[c];
            const int32_t uv0 = tri.uv[0][c];
            const int32_t uv1 = tri.uv[1][c];
            // Every corner must already have a shading vertex from buildShadingVertices.
            int32_t found = firstOf[size_t(shading)];
            int32_t lastInChain = -1;
            // A render vertex is reused only when both UV indices match, -1 for an absent set
            // included. Example: shading vertex 4 used by corners with set-0 indices 7, 7 and 9
            // yields two render vertices, chained in that order.
            while (found >= 0 && (r.uvIndex[0][size_t(found)] != uv0 || r.uvIndex[1][size_t(found)] != uv1)) {
                lastInChain = found;
                found = nextOf[size_t(found)];
            }
            if (found < 0) {
                found = r.count();
                r.positionIndex.push_back(tri.positions[c]);
                r.shadingIndex.push_back(shading);
                r.uvIndex[0].push_back(uv0);
                r.uvIndex[1].push_back(uv1);
                nextOf.push_back(-1);
                // The new vertex goes on the end of the chain, or starts it when the shading
                // vertex had none.
                if (lastInChain >= 0) {
                    nextOf[size_t(lastInChain)] = found;
                } else {
                    firstOf[size_t(shading)] = found;
                }
            }
            tri.render[c] = found;
        }
    }
    const size_t count = size_t(r.count());
    r.positions.resize(count * 3);
    r.colours.resize(count * 4);
    r.normals.resize(count * 3);
    for (int s = 0; s < g.uvSetCount; ++s) r.uv[s].resize(count * 2);
    // The bump arrays start as all ones for every vertex.
    r.bumpColours.assign(count * 4, 1.0f);
    r.bumpVectors.assign(count * 3, 1.0f);
    for (size_t v = 0; v < count; ++v) {
        const int32_t position = r.positionIndex[v];
        const Vector3& p = g.positions[size_t(position)];
        const Vector3& n = g.shadingVertices[size_t(r.shadingIndex[v])].normal;
        // Without vertex colours each vertex gets opaque black.
        const ColourRgba colour = g.hasVertexColours ? g.colours[size_t(position)] : ColourRgba{0, 0, 0, 1};
        float* at = &r.positions[3 * v];
        at[0] = p.x, at[1] = p.y, at[2] = p.z;
        at = &r.colours[4 * v];
        at[0] = colour.r, at[1] = colour.g, at[2] = colour.b, at[3] = colour.a;
        at = &r.normals[3 * v];
        at[0] = n.x, at[1] = n.y, at[2] = n.z;
        for (int s = 0; s < g.uvSetCount; ++s) {
            const float* uv = g.uvCoordinates[s].data() + 2 * r.uvIndex[s][v];
            r.uv[s][2 * v] = uv[0];
            r.uv[s][2 * v + 1] = uv[1];
        }
    }
    logMessage(g_errorLog, "extended Vertexamount: %d", r.count());
    // Swapping with an empty vector frees the file UV storage; only the render-vertex copies
    // remain.
    for (std::vector<float>& set : g.uvCoordinates) std::vector<float>().swap(set);
}

void MeshPreparation::buildExecuteList(Geometry& g, MaterialTable materials, bool strips) {
    logMessage(g_errorLog, "%s", "");
    logMessage(g_errorLog, "Creating ExecuteList");
    logMessage(g_errorLog, "====================");
    std::vector<int32_t> list;
    list.reserve(g.triangles.size() * 3 + 16);
    // INT_MIN is never a material or texture index, so the first triangle always writes
    // SetMaterial and both texture commands.
    int32_t material = INT_MIN;
    TexturePair textures{INT_MIN, INT_MIN};
    // 0 can mean none open because slot 0 always holds an opcode, never a count.
    size_t countAt = 0;  // operand slot of the open draw command; 0 when none is open
    auto close = [&] {
        if (countAt == 0) return;
        // The count is of indices, three per triangle: two triangles give 6, logged as 2.
        list[countAt] = int32_t(list.size() - countAt - 1);
        logMessage(g_errorLog, "Triangles: %d", list[countAt] / 3);
        countAt = 0;
    };
    g.bumpMapped = false;
    for (const GeometryTriangle& tri : g.triangles) {
        const Material& m = *materials[size_t(tri.material)];
        const TexturePair next = texturesOf(m);
        if (m.textures().bump != -1) g.bumpMapped = true;
        // A new draw command starts when the material or either texture changes; only the commands
        // whose value changed are written.
        if (tri.material != material || next.first != textures.first || next.second != textures.second) {
            close();
            if (tri.material != material) {
                list.insert(list.end(), {kOpSetMaterial, tri.material});
                logMessage(g_errorLog, "SetMaterial: %d", tri.material);
            }
            if (next.first != textures.first) {
                list.insert(list.end(), {kOpSetTexture1, next.first});
                logMessage(g_errorLog, "SetTexture1: %d", next.first);
            }
            if (next.second != textures.second) {
                list.insert(list.end(), {kOpSetTexture2, next.second});
                logMessage(g_errorLog, "SetTexture2: %d", next.second);
            }
            // The count starts at 0 and close fills it once the triangles are in.
            list.insert(list.end(), {kOpDrawTriangleList, 0});
            countAt = list.size() - 1;
            logMessage(g_errorLog, "Draw Trianglelist");
            material = tri.material;
            textures = next;
        }
        list.insert(list.end(), {tri.render[0], tri.render[1], tri.render[2]});
    }
    close();
    list.push_back(kOpEnd);
    // The plain triangle lists are turned into strips or vertex-cache-ordered lists.
    g.executeList = rewriteDrawLists(list, strips);
    g.executeList.shrink_to_fit();

    g.hasTranslucentParts = g.hasOpaqueParts = g.hasSpecularMaterial = false;
    for (const GeometryTriangle& tri : g.triangles) {
        const Material& m = *materials[size_t(tri.material)];
        const bool alphaTexture = m.textures().alphaSource == Material::kTextureAlpha;
        // One material can set both flags: translucent when its texture supplies alpha or any part
        // has transparency, opaque when it does not use texture alpha and some part has none.
        if (alphaTexture || m.transparencyMax() > 0.0f) g.hasTranslucentParts = true;
        if (!alphaTexture && m.transparencyMin() <= 0.0f) g.hasOpaqueParts = true;
        if (m.shading() == Material::kDiffuseSpecular) g.hasSpecularMaterial = true;
    }
    // Vertex transparency makes the whole geometry translucent, whatever its materials say.
    if (g.hasVertexTransparency) {
        g.hasTranslucentParts = true;
        g.hasOpaqueParts = false;
    }
}

std::vector<int32_t> MeshPreparation::rewriteDrawLists(const std::vector<int32_t>& list, bool strips) {
    std::vector<int32_t> out;
    out.reserve(list.size() + 16);
    size_t at = 0;
    while (at < list.size()) {
        const int32_t op = list[at];
        // End is copied and ends the rewrite; a list that runs out before End comes back without
        // it.
        if (op == kOpEnd) {
            out.push_back(op);
            break;
        }
        if (op == kOpSetMaterial || op == kOpSetTexture1 || op == kOpSetTexture2) {
            // Operands past the end stop the rewrite at that point.
            if (at + 1 >= list.size()) break;
            out.insert(out.end(), {op, list[at + 1]});
            at += 2;
            continue;
        }
        // Any other opcode is copied as a one-integer command.
        if (op != kOpDrawTriangleList) {
            out.push_back(op);
            ++at;
            continue;
        }
        if (at + 1 >= list.size()) break;
        const int32_t count = list[at + 1];
        // A negative count, or one reaching past the list, also stops the rewrite.
        if (count < 0 || size_t(count) > list.size() - at - 2) break;
        const int32_t* indices = list.data() + at + 2;
        if (strips) {
            logMessage(g_errorLog, "%s", "");
            logMessage(g_errorLog, "Creating Trianglestrips");
            logMessage(g_errorLog, "=======================");
            // count / 3 triangles; StripBuilder appends its own draw commands.
            StripBuilder(indices, count / 3).appendCommands(out);
        } else {
            out.insert(out.end(), {kOpDrawTriangleList, count});
            const size_t start = out.size();
            out.resize(start + size_t(count));
            // The reordered indices keep the same count and are written straight into the space
            // after the header.
            VertexCacheOrder::reorder(indices, count / 3, out.data() + start);
        }
        at += 2 + size_t(count);
    }
    return out;
}

void MeshPreparation::prepare(Geometry& g, MaterialTable materials, RenderContext* context, bool strips) {
    g.textureUnits = countTextureUnits(g, materials);
    findEdgeSides(g);
    buildShadingVertices(g);
    // Grouping comes after the shading vertices and before the render vertices, so both the render
    // vertices and the execute list see the final triangle order.
    groupByMaterial(g.triangles);
    g.bounds.reset();
    // The bounds cover every file position, whether or not a triangle uses it.
    for (const Vector3& p : g.positions) g.bounds.extend(p);
    g.bounds.makeCorners();
    buildRenderVertices(g);
    buildExecuteList(g, materials, strips);
    registerVertexBuffer(g, context);
    // prepared is set whether or not a buffer was made; drawable tells the two apart.
    g.prepared = true;
}

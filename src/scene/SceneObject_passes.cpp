// The render passes of a SceneObject: the draw pass (geometries and
// instances with their classification, visibility, culling, fog colour,
// lights, skinning, bump data, display lists and the execute list), the
// shadow pass (stencil volumes for one light) and the effects pass (sparks).
#include <algorithm>
#include <cmath>

#include "core/ErrorLog.h"
#include "motion/Material.h"
#include "render/RenderContext.h"
#include "scene/SceneObject.h"

namespace {

// Lights weaker than this on a mesh are not enabled for it.
constexpr float kMinInfluence = 0.05f;
// Lengths at or below this count as zero in UnitRows and halfUnit, so degenerate vectors give zero
// instead of dividing by nearly nothing.
constexpr float kEpsilon = 1e-6f;
// Meshes whose screen rectangle covers fewer pixels per triangle stay out of the depth pass.
constexpr float kOccluderPixels = 64.0f;

// Each channel times 256, held to 0..255; alpha 255.
uint32_t packFogColour(const Vector3& c) {
    // Each channel is multiplied by 256 and clamped: 0.5 gives 128, 1.0 gives 256 and is held to
    // 255, and a negative value gives 0.
    auto byte = [](float v) { return uint32_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
    // Packed as 0xAARRGGBB with opaque alpha, the same layout as the scene fog colour.
    return 0xFF000000u | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

// v through the 3x3 part of m with every row made unit length (a row of no length counts as zero).
struct UnitRows {
    Vector3 rows[3];
    explicit UnitRows(const Matrix4x3& m) {
        for (int r = 0; r < 3; ++r) {
            rows[r] = {m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]};
            const float length = rows[r].length();
            // Rows already of length exactly 1 are left as they are. Others are scaled to unit
            // length, e.g. (2,0,0) becomes (1,0,0), which strips the world matrix's scale from the
            // tangent frame.
            if (length != 1.0f) rows[r] = length > kEpsilon ? rows[r] * (1.0f / length) : Vector3{};
        }
    }
    // v is built as a sum of the unit rows weighted by its components.
    Vector3 operator()(const Vector3& v) const { return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z; }
};

// v / (2 |v|), zero for a vector of no length.
Vector3 halfUnit(const Vector3& v) {
    const float length = v.length();
    // Halving keeps each component within -0.5..0.5, so adding 0.5 packs it into 0..1. Example:
    // (3,0,4) gives (0.3,0,0.4).
    return length > kEpsilon ? v * (0.5f / length) : Vector3{};
}

}  // namespace

const TransformNode* SceneObject::nodeAt(int index) const {
    // Index -1 means the origin node; any other index outside the table gives null, and callers
    // skip the mesh.
    if (index >= 0 && size_t(index) < nodeTable.size()) return &nodeTable[size_t(index)];
    return index == -1 ? &originNode : nullptr;
}

const Material* SceneObject::materialAt(int32_t index) const {
    return index >= 0 && size_t(index) < materialTable.size() ? materialTable[size_t(index)].get() : nullptr;
}

void SceneObject::drawTriangleOp(const Geometry& g, const int32_t* op, unsigned list) {
    // With display lists, the list id is counted up once per draw op by the caller. This matches
    // the order in which compileDisplayLists recorded them.
    if (g.displayListCount > 0) {
        context->callList(list);
    } else if (*op == kOpDrawTriangleList) {
        // A draw op is laid out as [opcode, count, count indices], so the indices start two ints
        // in.
        context->drawTriangles(reinterpret_cast<const uint32_t*>(op + 2), op[1]);
    } else {
        context->drawStrip(reinterpret_cast<const uint32_t*>(op + 2), op[1]);
    }
}

const BoundingBox& SceneObject::cullBounds(const Geometry& g) const {
    // A prepared skin's box is refreshed from the nodes in drawPass, so culling follows the
    // deformed pose instead of the rest mesh.
    if (g.skinCluster >= 0 && size_t(g.skinCluster) < skinTable.size() && skinTable[size_t(g.skinCluster)].isPrepared()) {
        return skinTable[size_t(g.skinCluster)].bounds();
    }
    return g.bounds;
}

template <class Draw>
void SceneObject::forEachDrawing(const Camera& camera, Draw&& draw) {
    const Vector3 eye = camera.position();
    auto drawGroup = [&](int group, int geometry, int node) {
        const LodGroup& g = lodGroupTable[size_t(group)];
        // Only the geometry or instance that names the group's first entry draws the group.
        // Example: for a group with entries [3,4], geometry 3 draws whichever of 3 or 4 is chosen,
        // and geometry 4 draws nothing by itself.
        if (g.entries.empty() || g.entries[0].geometry != geometry) return;
        const int choice = chooseLevelOfDetail(group, node, eye);
        if (choice >= 0) draw(choice, node);
    };
    for (size_t i = 0; i < geometryTable.size(); ++i) {
        const Geometry& g = geometryTable[i];
        if (g.lodGroup >= 0) drawGroup(g.lodGroup, int(i), g.node);
        else draw(int(i), g.node);
    }
    for (const Instance& instance : instanceTable) {
        // An instance draws its geometry at its own node, so one mesh can appear at several nodes.
        if (instance.lodGroup >= 0) drawGroup(instance.lodGroup, instance.geometry, instance.node);
        else draw(instance.geometry, instance.node);
    }
}

BoundingBox SceneObject::worldBounds() const {
    BoundingBox result;
    auto take = [&](int geometry, int nodeIndex) {
        if (geometry < 0 || size_t(geometry) >= geometryTable.size()) return;
        const Geometry& g = geometryTable[size_t(geometry)];
        const TransformNode* node = nodeAt(nodeIndex);
        const BoundingBox& box = cullBounds(g);
        const Vector3 lo = box.minimum();
        const Vector3 hi = box.maximum();
        // Undrawable meshes, unknown nodes and empty boxes (minimum above maximum on any axis) add
        // nothing.
        if (!g.drawable || !node || lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return;
        for (int i = 0; i < BoundingBox::kCornerCount; ++i) {
            // Bits 0, 1 and 2 of i pick the high side on x, y and z: i = 5 gives (hi.x, lo.y,
            // hi.z).
            const Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
            result.extend(node->world().transformPoint(corner));
        }
    };
    for (size_t i = 0; i < geometryTable.size(); ++i) take(int(i), geometryTable[i].node);
    for (const Instance& instance : instanceTable) take(instance.geometry, instance.node);
    return result;
}

// --- Draw pass ----------------------------------------------------------------------

void SceneObject::drawPass(const PassState& pass, Pass kind, std::span<const Light* const> lights,
                           std::span<float> shadowReach) {
    if (!context) return;
    const bool lightPass = kind == Pass::kLight || kind == Pass::kShadowedLight;
    // Light passes read lights[0], so they need at least one light.
    if (lightPass && lights.empty()) return;
    context->setPnTriangles(pass.options.pnTesselation);
    if (pass.options.debugNodes) drawNodeCircles(pass);
    // Each pass starts from this baseline, because runExecuteList changes blend and depth writes
    // for each material.
    context->setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendTranslucent);
    if (kind != Pass::kFinal) {
        // The final pass adds no node counts. First and light passes each add every node.
        pass.stats.nodesDrawn += int32_t(nodeTable.size());
        pass.stats.nodesTotal += int32_t(nodeTable.size());
    }
    // Skin boxes are refreshed before any culling reads them through cullBounds.
    for (SkinCluster& skin : skinTable) skin.updateBounds(nodeTable);
    forEachDrawing(pass.camera, [&](int geometry, int node) {
        drawGeometry(pass, kind, geometry, node, lights, shadowReach);
    });
}

void SceneObject::drawNodeCircles(const PassState& pass) {
    context->setRenderState(kDepthLessEqual, kWriteOn, kWriteOn, kCullBack, kBlendOpaque);
    for (const TransformNode& node : nodeTable) {
        context->setModelView(0, &node.modelView());
        context->drawAxes(pass.options.jointSize);
    }
}

void SceneObject::drawGeometry(const PassState& pass, Pass kind, int index, int nodeIndex,
                               std::span<const Light* const> lights, std::span<float> shadowReach) {
    Geometry& g = geometryTable[size_t(index)];
    const TransformNode* node = nodeAt(nodeIndex);
    if (!g.drawable || g.vertexBuffer < 0 || !node) return;
    RenderContext& rc = *context;
    const FrameOptions& options = pass.options;
    SceneStatistics& stats = pass.stats;
    const bool receives = g.receivesShadows && options.shadows;
    const Matrix4x3& world = node->world();
    const BoundingBox& box = cullBounds(g);
    const Light* single = kind == Pass::kLight || kind == Pass::kShadowedLight ? lights[0] : nullptr;
    const bool finalPass = kind == Pass::kFinal;

    // Receivers in a light pass of a shadow-casting light: only outside every shadow.
    if (kind == Pass::kShadowedLight && receives) {
        rc.setStencilTest(kStencilTestOn);
        // Drawing happens only where the stored stencil value is below 129, e.g. 128 passes and
        // 129 fails. Keep on every outcome leaves the stencil as it is for the next mesh.
        rc.setStencilFunc(kStencilGreater, 129, 255);
        rc.setStencilOp(kStencilKeep, kStencilKeep, kStencilKeep);
    } else {
        rc.setStencilTest(kStencilTestOff);
    }
    // Bump-mapped meshes and receivers take each light in a pass of its own;
    // a receiver in the first and final passes leaves out the shadow casters.
    const bool perLight = g.bumpMapped || (receives && single);
    const bool excludeCasters = receives && !g.bumpMapped && !single;
    if (receives && kind == Pass::kFirst) {
        // The shadow reach of every light covers this receiver.
        const size_t n = std::min(lights.size(), shadowReach.size());
        for (size_t i = 0; i < n; ++i) {
            // Each light's reach grows to this receiver's farthest corner it reaches. Only the
            // first min(lights, shadowReach) entries are raised.
            shadowReach[i] = std::max(shadowReach[i], lights[i]->farthestCornerInRange(box, world));
        }
    }
    // In a light pass, a mesh that is neither bump-mapped nor a receiver draws nothing, and a
    // receiver that is not bump-mapped draws only for a light that casts shadows. A bump-mapped
    // mesh draws under every light.
    if (single && ((!g.bumpMapped && !single->castsShadows()) || !(g.bumpMapped || receives))) return;

    const float visibility = node->visibilityValue();
    if (visibility <= 0.0f) return;
    // First and light passes draw only fully visible meshes that have opaque parts. The final pass
    // takes translucent parts, or a partly visible mesh whole.
    if (!finalPass && !(g.hasOpaqueParts && visibility >= 1.0f)) return;
    if (finalPass && !(g.hasTranslucentParts || visibility < 1.0f)) return;

    stats.objectsConsidered += 1;
    stats.polysConsidered += g.triangleCount();
    // The depth range is set before the visibility test because it shapes the projection the
    // frustum box comes from.
    rc.setDepthRange(g.nearDistance, g.farDistance);
    // The debug box is drawn before culling, so culled meshes show theirs too.
    if (options.boundaryBoxes) rc.drawBoundingBox(box, node->modelView());
    if (!box.isPossiblyVisible(node->modelView(), rc.getFrustumBox())) return;
    stats.objectsDrawn += 1;
    stats.polysDrawn += g.triangleCount();

    // Fog colour channels are all negative when the mesh has no fog colour of its own. Any
    // non-negative channel makes it use its own colour.
    if (g.fogColour.x >= 0.0f || g.fogColour.y >= 0.0f || g.fogColour.z >= 0.0f) {
        rc.setGeometryFogColour(packFogColour(g.fogColour));
    } else {
        rc.setFogColour(pass.sceneFogColour);
    }

    // Lights are placed in view space: that matrix is loaded only for a
    // light that is sent, not for one that stays on from the last mesh.
    auto enable = [&rc](const Light& light) {
        // A light already holding a slot was sent for an earlier mesh, so it is not sent again.
        if (rc.lights().slotOf(light) >= 0) return;
        rc.setModelView(0, nullptr);
        rc.enableLight(light);
    };
    if (perLight) {
        // In the first and final passes a per-light mesh gets no lights at all; its lighting comes
        // from the light passes.
        rc.disableAllLights();
        if (single) {
            // A light that reaches this box below kMinInfluence skips the whole mesh in this light
            // pass.
            if (single->attenuationAt(box, world) < kMinInfluence) return;
            enable(*single);
        }
    } else {
        for (const Light* light : lights) {
            if (!light->illuminates()) continue;
            if (!(excludeCasters && light->castsShadows()) && light->attenuationAt(box, world) >= kMinInfluence) {
                enable(*light);
            } else {
                // Lights that are excluded or too weak are switched off, so a light left on by the
                // previous mesh does not leak onto this one.
                rc.disableLight(*light);
            }
        }
    }

    const bool skinned = g.skinCluster >= 0 && skinTable[size_t(g.skinCluster)].isPrepared();
    // The skin is deformed before the vertex buffer is refreshed. Passing the shadows option lets
    // the shadow volume take the same positions.
    if (skinned) deformSkin(index, options.shadows);
    rc.setCullMode(g.cullMode);
    rc.setModelView(0, &node->modelView());
    if (g.bumpMapped && single) computeBumpData(g, world, *single, pass.camera.position());
    if (g.needsDisplayLists) {
        // Lists are compiled at most once, on the first draw, and never for skinned meshes, whose
        // vertices change every frame. The flag clears whether or not lists were made.
        if (options.displayLists && !skinned) compileDisplayLists(g);
        g.needsDisplayLists = false;
    }
    if (g.displayListCount == 0) {
        // The buffer is re-uploaded only when its contents changed this frame: deformed positions
        // or per-light bump colours.
        if (skinned || g.bumpMapped) refreshVertexBuffer(g);
        if (!rc.useVertexBuffer(g.vertexBuffer)) return;
    }
    runExecuteList(pass, kind, g, visibility);
}

void SceneObject::refreshVertexBuffer(Geometry& g) {
    RenderVertices& r = g.renderVertices;
    VertexArrays arrays;
    arrays.positions = r.positions.data();
    arrays.normals = r.normals.data();
    if (g.bumpMapped) {
        arrays.colours = r.bumpColours.data();
        if (g.hasSpecularMaterial) arrays.secondaryColours = r.bumpVectors.data();
    }
    // Bump colours go in the colour array and the specular half vectors in the secondary colours,
    // where the bump material reads them.
    context->updateVertexBuffer(g.vertexBuffer, r.count(), arrays);
}

void SceneObject::deformSkin(int index, bool shadows) {
    Geometry& g = geometryTable[size_t(index)];
    SkinCluster& skin = skinTable[size_t(g.skinCluster)];
    // When deform reports false, the render arrays keep what they last held.
    if (!skin.deform(nodeTable)) return;
    if (shadows && shadowTable[size_t(index)].isBuilt()) shadowTable[size_t(index)].setPositions(skin.positions());
    RenderVertices& r = g.renderVertices;
    const std::span<const Vector3> positions = skin.positions();
    const std::span<const Vector3> normals = skin.normals();
    for (int v = 0; v < r.count(); ++v) {
        // Render vertices read positions through positionIndex and normals through shadingIndex.
        const Vector3& p = positions[size_t(r.positionIndex[size_t(v)])];
        const Vector3& n = normals[size_t(r.shadingIndex[size_t(v)])];
        float* outP = &r.positions[size_t(3 * v)];
        float* outN = &r.normals[size_t(3 * v)];
        outP[0] = p.x, outP[1] = p.y, outP[2] = p.z;
        outN[0] = n.x, outN[1] = n.y, outN[2] = n.z;
    }
}

void SceneObject::computeBumpData(Geometry& g, const Matrix4x3& world, const Light& light, const Vector3& eye) {
    const UnitRows rotate(world);
    const std::span<const Vector3> skinned =
        g.skinCluster >= 0 && skinTable[size_t(g.skinCluster)].isPrepared()
            ? skinTable[size_t(g.skinCluster)].positions() : std::span<const Vector3>(g.positions);
    const Vector3& lightPosition = light.worldPosition();
    for (ShadingVertex& s : g.shadingVertices) {
        // The light vector is found in world space and then projected onto the unit tangent frame
        // below.
        const Vector3 p = world.transformPoint(skinned[size_t(s.position)]);
        const Vector3 l = lightPosition - p;
        const float distance = l.length();
        const Vector3 t = rotate(s.tangent), b = rotate(s.binormal), n = rotate(s.normal);
        const Vector3 lHalf = halfUnit(l);  // L / (2R)
        float attenuation = 1.0f;
        // Linear decay gives 1/(d+1); quadratic and cubic both give 1/(d²+1); any other decay
        // gives 1. At d = 3 that is 0.25 or 0.1.
        if (light.decay() == Light::kLinear) attenuation = 1.0f / (distance + 1.0f);
        if (light.decay() == Light::kQuadratic || light.decay() == Light::kCubic) {
            attenuation = 1.0f / (distance * distance + 1.0f);
        }
        // The tangent-space light direction is halved and shifted into 0..1. A light straight
        // along the normal gives (0.5, 0.5, 1.0).
        s.lightColour = {0.5f + lHalf.dot(t), 0.5f + lHalf.dot(b), 0.5f + lHalf.dot(n), attenuation};
        if (g.hasSpecularMaterial) {
            // The half vector is the sum of the half-unit light and eye vectors, halved again
            // after projection so it packs like the light colour.
            const Vector3 h = lHalf + halfUnit(eye - p);
            const Vector3 hs = halfUnit(Vector3{h.dot(t), h.dot(b), h.dot(n)});
            s.lightVector = {0.5f + hs.x, 0.5f + hs.y, 0.5f + hs.z};
        }
    }
    RenderVertices& r = g.renderVertices;
    for (int v = 0; v < r.count(); ++v) {
        // Each render vertex copies the values of the shading vertex it shares.
        const ShadingVertex& s = g.shadingVertices[size_t(r.shadingIndex[size_t(v)])];
        float* colour = &r.bumpColours[size_t(4 * v)];
        colour[0] = s.lightColour.r, colour[1] = s.lightColour.g, colour[2] = s.lightColour.b;
        colour[3] = s.lightColour.a;
        if (g.hasSpecularMaterial) {
            float* vec = &r.bumpVectors[size_t(3 * v)];
            vec[0] = s.lightVector.x, vec[1] = s.lightVector.y, vec[2] = s.lightVector.z;
        }
    }
}

void SceneObject::compileDisplayLists(Geometry& g) {
    const std::vector<int32_t>& list = g.executeList;
    int draws = 0;
    // The first scan only counts draw ops, so genLists can reserve that many consecutive ids.
    // Material and texture ops take 2 ints, draw ops 2 plus their count, and any other op 1.
    for (size_t at = 0; at < list.size();) {
        const int32_t op = list[at];
        if (op == kOpEnd) break;
        if (op == kOpDrawTriangleList || op == kOpDrawTriangleStrip) {
            ++draws;
            at += 2 + size_t(list[at + 1]);
        } else {
            at += (op == kOpSetMaterial || op == kOpSetTexture1 || op == kOpSetTexture2) ? 2 : 1;
        }
    }
    // The vertex buffer must be current while the lists record their index draws.
    if (draws == 0 || !context->useVertexBuffer(g.vertexBuffer)) return;
    g.displayListBase = context->genLists(draws);
    // A base of 0 means no lists were made: the count stays 0 and the mesh keeps drawing from its
    // vertex buffer.
    if (g.displayListBase == 0) return;
    g.displayListCount = draws;
    unsigned id = g.displayListBase;
    for (size_t at = 0; at < list.size();) {
        const int32_t op = list[at];
        if (op == kOpEnd) break;
        if (op == kOpDrawTriangleList || op == kOpDrawTriangleStrip) {
            const auto* indices = reinterpret_cast<const uint32_t*>(&list[at + 2]);
            // Ids are used in execute-list order, the same order in which runExecuteList counts
            // its list id up.
            context->beginList(id++);
            if (op == kOpDrawTriangleList) context->drawTriangles(indices, list[at + 1]);
            else context->drawStrip(indices, list[at + 1]);
            context->endList();
            at += 2 + size_t(list[at + 1]);
        } else {
            at += (op == kOpSetMaterial || op == kOpSetTexture1 || op == kOpSetTexture2) ? 2 : 1;
        }
    }
}

void SceneObject::runExecuteList(const PassState& pass, Pass kind, const Geometry& g, float visibility) {
    RenderContext& rc = *context;
    const bool single = kind == Pass::kLight || kind == Pass::kShadowedLight;
    const int32_t* op = g.executeList.data();
    const int32_t* const end = op + g.executeList.size();
    // Parts whose material set materialPass 0 draw in the first and light passes; those that set 1
    // draw only in the final pass.
    const int passFlag = kind == Pass::kFinal ? 1 : 0;
    int materialPass = 0;
    unsigned list = g.displayListBase;
    while (op < end) {
        switch (*op) {
        case kOpSetMaterial: {
            if (end - op < 2) return;
            const Material* material = materialAt(op[1]);
            // Light passes add onto what the first pass drew, without writing depth, and count
            // every material as pass 0.
            if (single) {
                rc.setBlendMode(kBlendAdditive);
                rc.setDepthWrite(kWriteOff);
                materialPass = 0;
            } else if (visibility < 1.0f ||
                       (material && (material->transparency() > 0.0f ||
                                     material->textures().alphaSource == Material::kTextureAlpha))) {
                rc.setBlendMode(kBlendTranslucent);
                rc.setDepthWrite(kWriteOff);
                materialPass = 1;
            } else {
                rc.setDepthWrite(kWriteOn);
                // Colour-keyed materials are alpha-tested but still write depth and stay in pass
                // 0.
                rc.setBlendMode(material && material->textures().alphaSource == Material::kColourKeyed ? kBlendAlphaTest
                                                                                                   : kBlendOpaque);
                materialPass = 0;
            }
            rc.setMaterial(material, visibility);
            // Lighting is off for vertex-coloured meshes and bump materials, whose colours already
            // carry the lighting.
            const bool unlit = g.hasVertexColours || (material && material->textures().bump >= 0);
            rc.setLighting(unlit ? kLightingOff : kLightingOn);
            pass.stats.materialSwitches += 1;
            op += 2;
            break;
        }
        case kOpSetTexture1:
        case kOpSetTexture2: {
            if (end - op < 2) return;
            const int unit = *op == kOpSetTexture1 ? 0 : 1;
            const int32_t t = op[1];
            TextureManager* texture =
                t >= 0 && size_t(t) < textureTable.size() ? textureTable[size_t(t)].get() : nullptr;
            // An index outside the texture table unbinds the unit.
            if (texture) texture->bindToUnit(unit);
            else rc.bindTexture(unit, nullptr, 0);
            pass.stats.textureSwitches += 1;
            op += 2;
            break;
        }
        case kOpDrawTriangleList:
        case kOpDrawTriangleStrip: {
            // A draw op whose count runs past the list, or is negative, ends the list.
            if (end - op < 2 || op[1] < 0 || op[1] > end - op - 2) return;
            if (materialPass == passFlag) drawTriangleOp(g, op, list);
            // The list id moves on for every draw op, drawn or skipped, so it stays in step with
            // the compiled lists.
            ++list;
            op += 2 + op[1];
            break;
        }
        case kOpEnd:
            return;
        default:
            // Unknown opcodes are taken as one int long.
            ++op;
            break;
        }
    }
}

// --- Depth pass ---------------------------------------------------------------------

namespace {

// Parts that write depth where they are drawn, whatever their textures hold.
bool writesDepthAlone(const Material* material) {
    // A part with no material writes depth as opaque.
    if (!material) return true;
    const int alphaSource = material->textures().alphaSource;
    return material->transparency() <= 0.0f && alphaSource != Material::kTextureAlpha &&
           alphaSource != Material::kColourKeyed;
}

}  // namespace

void SceneObject::depthPass(const PassState& pass) {
    if (!context) return;
    context->setPnTriangles(pass.options.pnTesselation);
    const bool everyOccluder = pass.options.everyOccluder;
    forEachDrawing(pass.camera, [&](int geometry, int node) { depthGeometry(geometry, node, everyOccluder); });
}

void SceneObject::depthGeometry(int index, int nodeIndex, bool everyMesh) {
    const Geometry& g = geometryTable[size_t(index)];
    const TransformNode* node = nodeAt(nodeIndex);
    if (!g.drawable || g.vertexBuffer < 0 || !node || !g.hasOpaqueParts) return;
    // Partly visible meshes are drawn by the first pass as translucent, so they must not leave
    // depth here.
    if (node->visibilityValue() < 1.0f) return;
    // A skinned mesh is deformed by the first pass, after this one.
    if (g.skinCluster >= 0 && skinTable[size_t(g.skinCluster)].isPrepared()) return;
    RenderContext& rc = *context;
    // The depth range sets the projection the box is tested against.
    rc.setDepthRange(g.nearDistance, g.farDistance);
    // Only a mesh in view that may hide many pixels for each of its
    // triangles earns the second trip through its vertices; the warm-up
    // takes every mesh, in view or not, so the driver meets each one's
    // arrays in this state before the show.
    if (!everyMesh && (!g.bounds.isPossiblyVisible(node->modelView(), rc.getFrustumBox()) ||
                       rc.screenPixels(g.bounds, node->modelView()) < kOccluderPixels * float(g.triangleCount()))) {
        return;
    }
    rc.setCullMode(g.cullMode);
    rc.setModelView(0, &node->modelView());
    if (g.displayListCount == 0 && !rc.useVertexBuffer(g.vertexBuffer, true)) return;
    const int32_t* op = g.executeList.data();
    const int32_t* const end = op + g.executeList.size();
    bool opaque = true;
    unsigned list = g.displayListBase;
    while (op < end) {
        switch (*op) {
        case kOpSetMaterial: {
            if (end - op < 2) return;
            opaque = writesDepthAlone(materialAt(op[1]));
            op += 2;
            break;
        }
        case kOpSetTexture1:
        case kOpSetTexture2:
            if (end - op < 2) return;
            op += 2;
            break;
        case kOpDrawTriangleList:
        case kOpDrawTriangleStrip: {
            if (end - op < 2 || op[1] < 0 || op[1] > end - op - 2) return;
            // Parts that do not write depth alone are skipped, but the list id still advances.
            if (opaque) drawTriangleOp(g, op, list);
            ++list;
            op += 2 + op[1];
            break;
        }
        case kOpEnd:
            return;
        default:
            ++op;
            break;
        }
    }
}

// --- Shadow pass --------------------------------------------------------------------

void SceneObject::shadowPass(const PassState& pass, const Light& light, float reach) {
    if (!context) return;
    // Shadow volumes are drawn without PN tessellation.
    context->setPnTriangles(0);
    forEachDrawing(pass.camera, [&](int geometry, int node) { shadowGeometry(pass, geometry, node, light, reach); });
}

void SceneObject::shadowGeometry(const PassState& pass, int index, int nodeIndex, const Light& light, float reach) {
    const Geometry& g = geometryTable[size_t(index)];
    ShadowVolume& volume = shadowTable[size_t(index)];
    const TransformNode* node = nodeAt(nodeIndex);
    if (!g.castsShadows || !volume.isBuilt() || !node || node->visibilityValue() <= 0.0f) return;
    // The skin is deformed here, so the volume is built from the current pose even before the
    // first pass has run.
    if (g.skinCluster >= 0 && skinTable[size_t(g.skinCluster)].isPrepared()) deformSkin(index, true);
    RenderContext& rc = *context;
    rc.setModelView(0, &pass.camera.view());
    if (!light.castsShadows()) return;
    const Matrix4x3& world = node->world();
    // A light that reaches this mesh below kMinInfluence gets no volume from it.
    if (light.attenuationAt(cullBounds(g), world) < kMinInfluence) return;
    pass.stats.shadowsConsidered += 1;
    if (!volume.isVisible(world, g.bounds, light.worldPosition(), light.range(), pass.camera.view(), rc,
                          pass.options.boundaryBoxes)) {
        return;
    }
    rc.setModelView(0, &pass.camera.view());
    // The volume reaches as far as the reach given for the light, which comes from what the first
    // pass gathered in shadowReach.
    volume.buildFor(world, light.worldPosition(), reach, pass.options.closeVolume);
    volume.draw(rc);
    pass.stats.shadowsDrawn += 1;
}

// --- Effects pass -------------------------------------------------------------------

bool SceneObject::effectsPass(const PassState& pass) {
    if (!context || particleTable.empty()) return false;
    context->setPnTriangles(0);
    // Spark vertices are computed in view space, so the model-view is set with no node matrix, as
    // draw requires.
    context->setModelView(0, nullptr);
    context->setLighting(kLightingOff);
    // Sparks write no depth, so a spark never hides one drawn after it.
    context->setDepthWrite(kWriteOff);
    for (ParticleSystem& p : particleTable) {
        p.draw(pass.camera, *context, pass.stats, pass.options.boundaryBoxes);
        // With sampling on, each emitter sends one sample spark through the same state right after
        // its own draw.
        if (pass.options.sampleSparks) p.drawSample(*context);
    }
    // True tells the caller that GL state was changed here.
    return true;
}

#include "scene/FramePasses.h"

#include <algorithm>

namespace {

uint32_t packColour(const float rgba[4]) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

}  // namespace

FramePasses::FramePasses(RenderContext& renderContext, const FrameOptions& options)
    : context(renderContext), settings(options) {
    lightList.reserve(kLightListCapacity);
    flareList.reserve(kLightListCapacity);
}

void FramePasses::setOptions(const FrameOptions& options) { settings = options; }

void FramePasses::beginFrame(const Camera& camera) {
    if (settings.fog) {
        context.setFog(2, camera.nearPlaneValue(), camera.farPlaneValue(), packColour(settings.fogColour));
    } else {
        context.setFogMode(1);
    }
    if (settings.clearColour) {
        const uint32_t colour = camera.hasBackgroundColour() ? (camera.backgroundColour() | 0xFF000000u)
                                                             : packColour(settings.clearColourValue);
        context.clearColour(colour);
    }
    context.clearDepth();
    if (context.stencilBits() > 0) context.clearStencil(128);
    context.beginView(&camera);
}

void FramePasses::renderFrame(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs,
                              SceneStatistics& stats, const FrameHooks& hooks) {
    beginFrame(camera);

    // Lights of every object, then the objects' animation.
    lightList.clear();
    flareList.clear();
    flareStart.clear();
    ambient = nullptr;
    SceneObject::LightTotals totals;
    for (const SceneEntry& e : entries) {
        flareStart.push_back(static_cast<int32_t>(flareList.size()));
        if (e.object) e.object->collectLights(lightList, flareList, &ambient, &totals);
    }
    flareStart.push_back(static_cast<int32_t>(flareList.size()));
    stats.lights += totals.lights;
    stats.materials += totals.materials;
    stats.textures += totals.textures;
    const float baseTime = sceneTimeMs * settings.animSpeed * 0.001f;
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->update(camera, baseTime + e.timeOffset);
    }

    context.setModelView(0, nullptr);  // light positions are in view space
    context.disableAllLights();
    context.setMaterial(nullptr, 1.0f);
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);
    context.setStencilTest(1);
    context.setAmbient(ambient);
    if (hooks.drawTerrain) hooks.drawTerrain(hooks.user, camera, lightList, baseTime);

    // One lit pass over every object.
    context.setModelView(0, nullptr);
    context.disableAllLights();
    for (const Light* light : lightList) context.enableLight(*light);
    for (const SceneEntry& e : entries) {
        if (e.object) drawObject(*e.object, camera, stats);
    }

    // Effects.
    context.finish();
    if (hooks.glowFirstPass) hooks.glowFirstPass(hooks.user, camera);
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto first = static_cast<size_t>(flareStart[i]);
        const auto end = static_cast<size_t>(flareStart[i + 1]);
        if (first == end || !hooks.drawFlares) continue;
        flareObject = entries[i].object;
        hooks.drawFlares(hooks.user, camera, std::span<const Light* const>(flareList).subspan(first, end - first),
                         stats);
        flareObject = nullptr;
    }
    if (hooks.glowSecondPass) hooks.glowSecondPass(hooks.user, camera);
    context.finish();
}

void FramePasses::drawObject(const SceneObject& object, const Camera& camera, SceneStatistics& stats) {
    context.setLighting(2);
    context.setRenderState(3, 2, 2, 2, 1);
    const auto nodeCount = static_cast<int32_t>(object.nodes().size());
    stats.nodesDrawn += nodeCount;
    stats.nodesTotal += nodeCount;
    const Vector3 eye = camera.position();
    auto drawAt = [&](int geometry, int node) {
        const int group = object.geometries()[static_cast<size_t>(geometry)].lodGroup;
        if (group >= 0) {
            if (object.lodGroups()[static_cast<size_t>(group)].entries.front().geometry != geometry) return;
            geometry = object.chooseLevelOfDetail(group, node, eye);
            if (geometry < 0) return;
        }
        drawGeometry(object, geometry, node, stats);
    };
    for (size_t g = 0; g < object.geometries().size(); ++g) {
        drawAt(static_cast<int>(g), object.geometries()[g].node);
    }
    for (const Instance& instance : object.instances()) {
        if (instance.geometry >= 0) drawAt(instance.geometry, instance.node);
    }
}

void FramePasses::drawGeometry(const SceneObject& object, int geometry, int node, SceneStatistics& stats) {
    const Geometry& g = object.geometries()[static_cast<size_t>(geometry)];
    if (!g.drawable || g.vertexBuffer < 0 || node < 0 || static_cast<size_t>(node) >= object.nodes().size()) return;
    const TransformNode& n = object.nodes()[static_cast<size_t>(node)];
    const float visibility = n.visibilityValue();
    if (!(visibility > 0.0f)) return;
    ++stats.objectsConsidered;
    ++stats.objectsDrawn;
    stats.polysConsidered += g.triangleCount();
    stats.polysDrawn += g.triangleCount();

    context.setCullMode(g.cullMode);
    context.setModelView(0, &n.modelView());
    if (!context.useVertexBuffer(g.vertexBuffer)) return;
    const std::vector<int32_t>& list = g.executeList;
    const auto& materials = object.materials();
    const auto& textures = object.textures();
    auto bind = [&](int unit, int32_t t) {
        ++stats.textureSwitches;
        if (t >= 0 && static_cast<size_t>(t) < textures.size() && textures[static_cast<size_t>(t)]) {
            textures[static_cast<size_t>(t)]->bindToUnit(unit);
        } else {
            context.bindTexture(unit, nullptr, 0);
        }
    };
    size_t at = 0;
    while (at < list.size()) {
        const int32_t op = list[at++];
        if (op == kOpEnd) break;
        if (at >= list.size()) break;
        const int32_t value = list[at++];
        switch (op) {
            case kOpSetMaterial:
                ++stats.materialSwitches;
                if (value >= 0 && static_cast<size_t>(value) < materials.size()) {
                    context.setMaterial(materials[static_cast<size_t>(value)].get(), visibility);
                }
                context.setLighting(g.hasVertexColours ? 1 : 2);
                break;
            case kOpSetTexture1: bind(0, value); break;
            case kOpSetTexture2: bind(1, value); break;
            case kOpDrawTriangleList:
            case kOpDrawTriangleStrip: {
                if (value < 0 || static_cast<size_t>(value) > list.size() - at) return;
                const auto* indices = reinterpret_cast<const uint32_t*>(list.data() + at);
                if (op == kOpDrawTriangleList) context.drawTriangles(indices, value);
                else context.drawStrip(indices, value);
                at += static_cast<size_t>(value);
                break;
            }
            default: break;
        }
    }
}

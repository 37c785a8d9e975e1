#include "scene/FramePasses.h"

#include <algorithm>

#include "core/ErrorLog.h"

namespace {

// A colour of 0..1 floats as 0xAARRGGBB (each byte = value x 256, held to 0..255).
uint32_t packColour(const float c[4]) {
    auto byte = [](float v) { return uint32_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

}  // namespace

FramePasses::FramePasses(RenderContext& renderContext, const FrameOptions& options)
    : context(renderContext), settings(options) {
    lightList.reserve(kLightListCapacity);
    flareList.reserve(kLightListCapacity);
    flareStart.reserve(64);
}

void FramePasses::setOptions(const FrameOptions& options) { settings = options; }

uint32_t FramePasses::sceneFogColour() const { return packColour(settings.fogColour); }

void FramePasses::renderFrame(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs,
                              SceneStatistics& stats, const FrameHooks& hooks) {
    const FrameStepScope scene(profile, FrameStep::kScene);
    beginFrame(camera);
    collectLights(entries, stats);

    const float time = sceneTimeMs * settings.animSpeed * 0.001f;
    {
        const FrameStepScope update(profile, FrameStep::kUpdate);
        for (const SceneEntry& e : entries) {
            if (e.object) e.object->update(camera, time + e.timeOffset, settings.animSpeed, settings.gravity);
        }
    }

    context.disableAllLights();
    context.setMaterial(nullptr, 1.0f);
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);
    context.setStencilTest(1);
    context.setAmbient(ambient);
    if (hooks.drawTerrain) {
        const FrameStepScope terrain(profile, FrameStep::kTerrain);
        hooks.drawTerrain(hooks.user, camera, lightList, time);
    }

    const SceneObject::PassState pass{camera, settings, stats, sceneFogColour()};
    drawPasses(entries, pass);
    drawEffects(camera, entries, pass, hooks);
}

void FramePasses::beginFrame(const Camera& camera) {
    if (settings.viewport) context.setViewport(settings.viewport);
    if (settings.fog) {
        context.setFog(2, camera.nearPlaneValue(), camera.farPlaneValue(), sceneFogColour());
    } else {
        context.setFogMode(1);
    }
    context.setColourWrite(2);
    if (settings.clearColour) {
        context.clearColour(camera.hasBackgroundColour() ? 0xFF000000u | camera.backgroundColour()
                                                         : packColour(settings.clearColourValue));
    }
    context.clearDepth();
    context.clearStencil(128);
    context.beginView(&camera);
    // Matrices are cached by address: forget last frame's.
    context.setModelView(0, nullptr);
}

void FramePasses::collectLights(std::span<const SceneEntry> entries, SceneStatistics& stats) {
    lightList.clear();
    flareList.clear();
    flareStart.clear();
    ambient = nullptr;
    SceneObject::LightTotals totals;
    for (const SceneEntry& e : entries) {
        flareStart.push_back(int32_t(flareList.size()));
        if (e.object) e.object->collectLights(lightList, flareList, &ambient, &totals);
    }
    flareStart.push_back(int32_t(flareList.size()));
    if (!reportedLightOverflow && (lightList.size() > size_t(kLightListCapacity) ||
                                   flareList.size() > size_t(kLightListCapacity))) {
        reportedLightOverflow = true;
        logWarning(g_errorLog, "The scene holds %d lights and %d flares; the light lists grow past %d",
                   int(lightList.size()), int(flareList.size()), kLightListCapacity);
    }
    stats.materials += totals.materials;
    stats.textures += totals.textures;
    stats.lights += totals.lights;
}

void FramePasses::drawPasses(std::span<const SceneEntry> entries, const SceneObject::PassState& pass) {
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->drawPass(pass, lightList, nullptr, false, false);
    }
    context.setAmbient(nullptr);

    for (const Light* light : lightList) {
        bool shadowTest = false;
        if (settings.shadows && light->castsShadows()) {
            const FrameStepScope shadows(profile, FrameStep::kShadows);
            context.clearStencil(128);
            context.setLighting(1);
            context.bindTexture(0, nullptr, 0);
            context.bindTexture(1, nullptr, 0);
            context.setMaterial(nullptr, 1.0f);
            context.setStencilTest(2);
            context.setStencilFunc(1, 1, 1);
            context.setRenderState(3, 1, 1, 3, 1);
            for (const SceneEntry& e : entries) {
                if (e.object) e.object->shadowPass(pass, *light);
            }
            context.setColourWrite(2);
            shadowTest = true;
        }
        for (const SceneEntry& e : entries) {
            if (e.object) e.object->drawPass(pass, {}, light, false, shadowTest);
        }
    }

    context.setStencilTest(1);
    context.setAmbient(ambient);
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->drawPass(pass, lightList, nullptr, true, false);
    }
}

void FramePasses::drawEffects(const Camera& camera, std::span<const SceneEntry> entries,
                              const SceneObject::PassState& pass, const FrameHooks& hooks) {
    context.finish();
    const FrameStepScope effects(profile, FrameStep::kEffects);
    // The closing finish waits for the effects; without any, the GL has
    // nothing left to wait for and it is not called again.
    bool drew = false;
    if (hooks.glowFirstPass) {
        hooks.glowFirstPass(hooks.user, camera);
        drew = true;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        SceneObject* object = entries[i].object;
        if (!object) continue;
        drew = object->effectsPass(pass) || drew;
        const std::span<const Light* const> flares(flareList.data() + flareStart[i],
                                                   size_t(flareStart[i + 1] - flareStart[i]));
        if (hooks.drawFlares && !flares.empty()) {
            flareObject = object;
            hooks.drawFlares(hooks.user, camera, flares, pass.stats);
            flareObject = nullptr;
            drew = true;
        }
    }
    if (hooks.glowSecondPass) {
        hooks.glowSecondPass(hooks.user, camera);
        drew = true;
    }
    if (drew) context.finish();
}

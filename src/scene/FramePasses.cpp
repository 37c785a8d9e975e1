/*
 * Carries out the scene's part of a frame through the render context. It sets up the view, gathers
 * the entries' lights into lists kept between calls, and animates the objects. It then hands each
 * object a fresh PassState for the depth, first, per-light and final passes, and ends with the
 * particle effects. collectLights rebuilds the light list, its parallel shadow-reach list and the
 * flare lists, and every later pass reads them, so it must come before the drawing steps and
 * before addLight. Each step also sets the GL state its objects' draws start from, so the steps
 * rely on renderFrame's order.
 */
#include "scene/FramePasses.h"

#include <algorithm>

#include "core/ErrorLog.h"

namespace {

// A colour of 0..1 floats as 0xAARRGGBB (each byte = value x 256, held to 0..255).
uint32_t packColour(const float c[4]) {
    // Scales by 256 and then clamps: 1.0 gives 256, held to 255; 0.5 gives 128; a negative value
    // gives 0.
    auto byte = [](float v) { return uint32_t(std::clamp(v * 256.0f, 0.0f, 255.0f)); };
    // Alpha goes in the top byte, then red, green and blue: (1, 0.5, 0, 1) packs as 0xFFFF8000.
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

}  // namespace

FramePasses::FramePasses(RenderContext& renderContext, const FrameOptions& options)
    : context(renderContext), settings(options) {
    // Reserving here means a frame allocates only when a scene holds more than kLightListCapacity
    // lights or flares; collectLights warns once when that happens.
    lightList.reserve(kLightListCapacity);
    reachList.reserve(kLightListCapacity);
    flareList.reserve(kLightListCapacity);
    // flareStart holds one offset per entry plus the end, so 64 covers 63 entries before it grows.
    flareStart.reserve(64);
}

// The options are copied, so the caller's FrameOptions may change or go away afterwards; the next
// step reads the new copy.
void FramePasses::setOptions(const FrameOptions& options) { settings = options; }

uint32_t FramePasses::sceneFogColour() const { return packColour(settings.fogColour); }

SceneObject::PassState FramePasses::passState(const Camera& camera, SceneStatistics& stats) const {
    // Each pass builds its state afresh, so an option change between steps reaches the next pass,
    // fog colour included.
    return {camera, settings, stats, sceneFogColour()};
}

std::span<const Light* const> FramePasses::flaresOf(size_t entry) const {
    // flareStart has one value per entry plus a closing end, so an entry with no following value
    // (out of range, or before any collectLights) gets an empty span. Example: entries with 2, 0
    // and 3 flares give {0, 2, 2, 5}; entry 1 is empty and entry 2 is flares 2 to 4.
    if (entry + 1 >= flareStart.size()) return {};
    return {flareList.data() + flareStart[entry], size_t(flareStart[entry + 1] - flareStart[entry])};
}

void FramePasses::renderFrame(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs,
                              SceneStatistics& stats) {
    beginFrame(camera);
    collectLights(entries, stats);
    updateObjects(camera, entries, sceneTimeMs);
    drawDepthPass(camera, entries, stats);
    beginDrawing();
    drawFirstPass(camera, entries, stats);
    drawLightPasses(camera, entries, stats);
    drawFinalPass(camera, entries, stats);
    beginEffects();
    bool drew = false;
    // drawParticles is called before the || so it still runs for every entry after one has
    // returned true.
    for (const SceneEntry& e : entries) drew = drawParticles(camera, e, stats) || drew;
    // Without effects the GL has nothing left to wait for.
    if (drew) endEffects();
}

void FramePasses::beginFrame(const Camera& camera) {
    if (settings.viewport) context.setViewport(settings.viewport);
    if (settings.fog) {
        // The fog spans the camera's own near and far planes.
        context.setFog(kFogByDepth, camera.nearPlaneValue(), camera.farPlaneValue(), sceneFogColour());
    } else {
        context.setFogMode(kFogOff);
    }
    context.setColourWrite(kWriteOn);
    if (settings.clearColour) {
        // A camera background colour is made opaque by setting the alpha byte; otherwise the
        // options' clear colour is packed, alpha included.
        context.clearColour(camera.hasBackgroundColour() ? 0xFF000000u | camera.backgroundColour()
                                                         : packColour(settings.clearColourValue));
    }
    context.clearDepth();
    // The stencil starts at 128, the same value each shadowed light clears it back to.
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
        // The offset is pushed before the entry's lights, so flareStart[i] marks where entry i's
        // flares begin even when the entry is null or has none.
        flareStart.push_back(int32_t(flareList.size()));
        if (e.object) e.object->collectLights(lightList, flareList, &ambient, &totals);
    }
    flareStart.push_back(int32_t(flareList.size()));
    // One reach per collected light, all 0; the first pass raises them and the shadow passes read
    // them.
    reachList.assign(lightList.size(), 0.0f);
    // The warning fires once in this object's life; the lists still grow and the frame goes on.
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

void FramePasses::addLight(const Light& light, SceneStatistics& stats) {
    if (light.type() == Light::kAmbient) {
        // Only the first ambient light is kept, whether the entries or an earlier addLight gave
        // it.
        if (!ambient) ambient = &light;
        return;
    }
    // Non-illuminating lights are dropped and not counted; an added light gets its own zero reach,
    // keeping reachList as long as lightList.
    if (!light.illuminates()) return;
    lightList.push_back(&light);
    reachList.push_back(0.0f);
    stats.lights += 1;
}

void FramePasses::updateObjects(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs) {
    // Example: 2000 ms at the default speed 25 gives 50 units, and each entry's offset is added in
    // those units.
    const float time = animationTime(sceneTimeMs);
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->update(camera, time + e.timeOffset, settings.animSpeed, settings.gravity);
    }
}

bool FramePasses::drawsDepthPass() const { return settings.depthPass && !context.options().wireframe; }

void FramePasses::drawDepthPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats) {
    // In wireframe the depth pass is skipped, so the first pass then draws without depth already
    // in place.
    if (!drawsDepthPass()) return;
    // One state for every depth draw, whatever the last frame left: the
    // driver then builds its variants for this pass once, in the warm-up.
    context.setLighting(kLightingOff);
    context.setMaterial(nullptr, 1.0f);
    // Every unit is unbound, not just the two beginDrawing clears.
    for (int unit = 0; unit < TextureStages::kUnitCount; ++unit) context.bindTexture(unit, nullptr, 0);
    context.setStencilTest(kStencilTestOff);
    context.setRenderState(kDepthLessEqual, kWriteOn, kWriteOff, kCullBack, kBlendOpaque);
    const SceneObject::PassState pass = passState(camera, stats);
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->depthPass(pass);
    }
}

void FramePasses::beginDrawing() {
    // The depth pass left colour writes, lighting and the stencil test off; this restores the
    // start state for the terrain and the first pass.
    context.setColourWrite(kWriteOn);
    context.disableAllLights();
    context.setMaterial(nullptr, 1.0f);
    context.bindTexture(0, nullptr, 0);
    context.bindTexture(1, nullptr, 0);
    context.setStencilTest(kStencilTestOff);
    context.setAmbient(ambient);
}

void FramePasses::drawFirstPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats) {
    const SceneObject::PassState pass = passState(camera, stats);
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->drawPass(pass, SceneObject::Pass::kFirst, lightList, reachList);
    }
    // The ambient goes off after the first pass so the per-light passes do not add it again for
    // each light; drawFinalPass sets it back.
    context.setAmbient(nullptr);
}

void FramePasses::drawLightPasses(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats) {
    const SceneObject::PassState pass = passState(camera, stats);
    for (size_t i = 0; i < lightList.size(); ++i) {
        const Light& light = *lightList[i];
        SceneObject::Pass kind = SceneObject::Pass::kLight;
        // Shadows need both the global option and the light's own flag; otherwise the light gets a
        // plain light pass with no stencil work.
        if (settings.shadows && light.castsShadows()) {
            const FrameStepScope shadows(profile, FrameStep::kShadows);
            // Each shadowed light starts from a fresh stencil at 128, so the previous light's
            // volumes do not mask this one.
            context.clearStencil(128);
            context.setLighting(kLightingOff);
            context.bindTexture(0, nullptr, 0);
            context.bindTexture(1, nullptr, 0);
            context.setMaterial(nullptr, 1.0f);
            context.setStencilTest(kStencilTestOn);
            context.setStencilFunc(kStencilAlways, 1, 1);
            // Shadow volumes draw with both writes off and front faces culled, with the stencil
            // test on.
            context.setRenderState(kDepthLessEqual, kWriteOff, kWriteOff, kCullFront, kBlendOpaque);
            for (const SceneEntry& e : entries) {
                if (e.object) e.object->shadowPass(pass, light, reachList[i]);
            }
            // Colour writes come back on for the light's own draw; the stencil test stays on for
            // it.
            context.setColourWrite(kWriteOn);
            kind = SceneObject::Pass::kShadowedLight;
        }
        // The span points into lightList, so each object gets just this light in the same form as
        // the full list.
        const std::span<const Light* const> alone(&lightList[i], 1);
        for (const SceneEntry& e : entries) {
            if (e.object) e.object->drawPass(pass, kind, alone);
        }
    }
}

void FramePasses::drawFinalPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats) {
    const SceneObject::PassState pass = passState(camera, stats);
    // The stencil test left on by the last shadowed light is switched off and the ambient
    // restored, so translucent parts see every light and the ambient, unmasked.
    context.setStencilTest(kStencilTestOff);
    context.setAmbient(ambient);
    for (const SceneEntry& e : entries) {
        if (e.object) e.object->drawPass(pass, SceneObject::Pass::kFinal, lightList);
    }
}

// finish blocks until the GL has done all queued drawing, so the effects read a finished depth
// buffer.
void FramePasses::beginEffects() { context.finish(); }

bool FramePasses::drawParticles(const Camera& camera, const SceneEntry& entry, SceneStatistics& stats) {
    // A null object counts as no particles drawn.
    return entry.object && entry.object->effectsPass(passState(camera, stats));
}

void FramePasses::endEffects() { context.finish(); }

// FramePasses: one frame of the current scene. In order: fog and clears,
// light collection, object updates, the terrain, a first pass with every
// light, per shadow-casting light a stencil shadow pass and an additive
// pass, a final pass for translucent parts, then the effects (particles,
// glows and flares). The layers above the scene (terrain, glow effects)
// plug in through FrameHooks.
//
// The light lists are allocated at construction for 4096 lights each and
// grow only when a scene holds more; a frame allocates nothing otherwise.
// All GL state goes through the render context, which must outlive this.
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/FrameProfile.h"
#include "motion/Camera.h"
#include "motion/Light.h"
#include "render/RenderContext.h"
#include "scene/FrameOptions.h"
#include "scene/SceneObject.h"
#include "scene/SceneStatistics.h"

struct FrameHooks {              // the layers above scene (environment, world) plug in here
    void* user = nullptr;
    void (*drawTerrain)(void* user, const Camera& camera, std::span<const Light* const> lights, float time) = nullptr;
    void (*glowFirstPass)(void* user, const Camera& camera) = nullptr;
    // Called once per object that has flare lights (in object order, after
    // its particles), with those lights; FramePasses::effectsObject() names
    // the object (for its texture table) during the call.
    void (*drawFlares)(void* user, const Camera& camera, std::span<const Light* const> flares, SceneStatistics& stats) = nullptr;
    void (*glowSecondPass)(void* user, const Camera& camera) = nullptr;
};

struct SceneEntry { SceneObject* object; float timeOffset; };  // timeOffset in animation time units

class FramePasses {
public:
    static constexpr int kLightListCapacity = 4096;

    FramePasses(RenderContext& context, const FrameOptions& options);
    void setOptions(const FrameOptions& options);
    // Where renderFrame times its steps (update, terrain, scene, shadows,
    // effects); null times nothing.
    void setProfile(FrameProfile* frameProfile) { profile = frameProfile; }
    const FrameOptions& options() const { return settings; }

    // One frame of the scene: fog and clears, light collection, updates, terrain, first pass,
    // per-light shadow and additive passes, final pass, effects.
    void renderFrame(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs,
                     SceneStatistics& stats, const FrameHooks& hooks);

    // The lights of the last frame: illuminating lights, flare lights, the ambient light (or null).
    std::span<const Light* const> lights() const { return lightList; }
    std::span<const Light* const> flares() const { return flareList; }
    const Light* ambientLight() const { return ambient; }
    // The object whose flares drawFlares is handed, during that call; null otherwise.
    const SceneObject* effectsObject() const { return flareObject; }

private:
    void beginFrame(const Camera& camera);
    void collectLights(std::span<const SceneEntry> entries, SceneStatistics& stats);
    void drawPasses(std::span<const SceneEntry> entries, const SceneObject::PassState& pass);
    void drawEffects(const Camera& camera, std::span<const SceneEntry> entries,
                     const SceneObject::PassState& pass, const FrameHooks& hooks);
    uint32_t sceneFogColour() const;

    RenderContext& context;
    FrameOptions settings;
    std::vector<const Light*> lightList;
    std::vector<const Light*> flareList;
    std::vector<int32_t> flareStart;  // per entry: its first flare in flareList, then the end
    const Light* ambient = nullptr;
    const SceneObject* flareObject = nullptr;
    bool reportedLightOverflow = false;
    FrameProfile* profile = nullptr;
};

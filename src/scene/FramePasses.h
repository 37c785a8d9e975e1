// FramePasses: the scene's steps of one frame. The World calls them one after
// the other, with its own steps (terrain, glows and flares, overlay) between
// them; renderFrame runs the same steps for a scene without those:
//
//   beginFrame       viewport, fog, clears and the camera's view
//   collectLights    the frame's illuminating lights, flare lights and ambient light
//   updateObjects    every object animated at the scene time
//   drawDepthPass    the depth of the opaque parts, nothing else: each pixel is
//                    then lit once, by the surface in front (none in wireframe)
//   beginDrawing     lights off, no material, textures or stencil test, colour
//                    writes on, the frame's ambient: the state the terrain and the
//                    first pass start from
//   drawFirstPass    the opaque parts with every light
//   drawLightPasses  per light: a stencil shadow pass when it casts shadows,
//                    then an additive pass of the meshes it lights alone
//   drawFinalPass    the translucent parts with every light
//   beginEffects, drawParticles (per entry), endEffects
//
// The passes own the frame's light lists and the shadow reach of each light
// (the farthest receiver corner it lights, noted by the first pass and read
// by the shadow volumes). The lists are allocated at construction for 4096
// lights each and grow only when a scene holds more; a frame allocates
// nothing otherwise. All GL state goes through the render context, which
// must outlive this. Main thread only.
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

struct SceneEntry { SceneObject* object; float timeOffset; };  // timeOffset in animation time units

class FramePasses {
public:
    static constexpr int kLightListCapacity = 4096;

    FramePasses(RenderContext& context, const FrameOptions& options);
    void setOptions(const FrameOptions& options);
    // Where the light passes time their stencil shadow volumes (the shadows
    // step, taken out of whatever step runs); null times nothing.
    void setProfile(FrameProfile* frameProfile) { profile = frameProfile; }
    const FrameOptions& options() const { return settings; }

    // --- The steps, in the order of a frame ----------------------------------
    void beginFrame(const Camera& camera);
    // Lists the entries' lights (in entry order) and adds the light, material
    // and texture counts to stats. Every shadow reach starts at 0.
    void collectLights(std::span<const SceneEntry> entries, SceneStatistics& stats);
    // After collectLights: one more light that belongs to no entry (it must
    // outlive the frame). An ambient light becomes the frame's ambient when
    // the entries gave none; an illuminating one joins the light list.
    void addLight(const Light& light, SceneStatistics& stats);
    // Animates each entry at animationTime(sceneTimeMs) plus its time offset.
    void updateObjects(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs);
    // Leaves colour writes, lighting, textures and the stencil test off, so a
    // terrain may add its depth after it.
    void drawDepthPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats);
    // Whether drawDepthPass draws anything: the option is on and the context
    // draws filled polygons.
    bool drawsDepthPass() const;
    void beginDrawing();
    void drawFirstPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats);
    void drawLightPasses(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats);
    void drawFinalPass(const Camera& camera, std::span<const SceneEntry> entries, SceneStatistics& stats);
    // Waits for the scene's drawing before the effects read depth.
    void beginEffects();
    // The entry's spark emitters; false when it has none (nothing reached GL).
    bool drawParticles(const Camera& camera, const SceneEntry& entry, SceneStatistics& stats);
    // Waits for the effects.
    void endEffects();

    // Every step above in order; the closing wait only when particles were drawn.
    void renderFrame(const Camera& camera, std::span<const SceneEntry> entries, float sceneTimeMs,
                     SceneStatistics& stats);

    // Animation time units at sceneTimeMs: ms x animation speed x 0.001.
    float animationTime(float sceneTimeMs) const { return sceneTimeMs * settings.animSpeed * 0.001f; }

    // The lights of the last collectLights: illuminating lights, flare lights,
    // the flare lights of entry i, the ambient light (or null).
    std::span<const Light* const> lights() const { return lightList; }
    std::span<const Light* const> flares() const { return flareList; }
    std::span<const Light* const> flaresOf(size_t entry) const;
    const Light* ambientLight() const { return ambient; }
    // The shadow reach of lights()[i] this frame.
    float shadowReach(size_t light) const { return light < reachList.size() ? reachList[light] : 0.0f; }

private:
    SceneObject::PassState passState(const Camera& camera, SceneStatistics& stats) const;
    uint32_t sceneFogColour() const;

    RenderContext& context;
    FrameOptions settings;
    std::vector<const Light*> lightList;
    std::vector<float> reachList;     // per light of lightList
    std::vector<const Light*> flareList;
    std::vector<int32_t> flareStart;  // per entry: its first flare in flareList, then the end
    const Light* ambient = nullptr;
    bool reportedLightOverflow = false;
    FrameProfile* profile = nullptr;
};

// WorldOptions: the engine settings the World reads, filled by the layer that
// owns the settings (the engine from its settings block; tests fill their
// own). The effects script changes the glow values in the World's copy.
#pragma once

#include <cstdint>

#include "environment/GlowEffects.h"
#include "environment/Terrain.h"
#include "overlay/Overlay.h"
#include "render/RenderOptions.h"
#include "scene/FramePasses.h"
#include "scene/SceneOptions.h"

struct WorldOptions {
    // Free camera: virtual-key codes, speeds (movement per millisecond) and lens.
    int keyForward = 38, keyBackward = 40, keyLeft = 37, keyRight = 39, keyUp = 65, keyDown = 89;
    float moveSpeed = 0.05f;
    float mouseSpeed = 0.00075f;
    bool invertMouse = true;
    float nearPlane = 0.1f;
    float farPlane = 1000.0f;
    float openAngle = 60.0f;  // degrees

    bool letterbox = true;              // cinema bars and HUD bands at 2.3 : 1
    bool stats = false;                 // the statistics lines
    uint32_t backgroundColour = 0x808080;  // the progress screen's, 0xAARRGGBB
    float animSpeed = 25.0f;            // animation frames per second; scales the timeline

    RenderOptions render;  // the World's render context and its textures
    FrameOptions frame;
    SceneOptions scene;
    TerrainDrawOptions terrain;
    GlowOptions glow;
    OverlayOptions overlay;
};

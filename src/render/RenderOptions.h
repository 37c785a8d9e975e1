// RenderOptions: the settings a RenderContext works with, filled by the layer
// that owns the settings. The defaults are the engine's built-in defaults.
#pragma once

#include "render/TextureOptions.h"

struct RenderOptions {
    bool wireframe = false;       // lines only: no textures, lighting or blending
    bool vertexBuffers = false;   // driver-side vertex storage where the driver has it
    bool compiledArrays = false;  // lock client arrays while a buffer is current
    bool vsync = true;            // swap on the display's refresh (where the window system lets us)
    // The most anisotropic filtering texture filter 5 may use, capped by the
    // driver's maximum; 1 is none. 0 chooses: the driver's maximum, or none
    // on a software rasterizer.
    float anisotropy = 0.0f;
    // The options of every TextureManager made with this context and no options of its own.
    TextureOptions textures;

    bool operator==(const RenderOptions&) const = default;
};

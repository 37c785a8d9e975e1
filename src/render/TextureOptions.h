// TextureOptions: the texture settings a TextureManager works with, filled by
// the layer that owns the settings. The defaults are the engine's built-in
// defaults.
#pragma once

#include <cstdint>

struct TextureOptions {
    int filter = 4;             // 1 to 5; a manager made linear-only uses 2
    bool sharing = true;        // reuse an uploaded texture of the same name, type and parameter
    int colourBits = 16;        // the format bits of screen-depth textures
    int textureBits = 32;       // the format bits of other textures (16 or 32)
    bool compression = false;   // compressed formats for other textures
    int32_t colourKey = 0x00FF00;  // pixels of this colour (0xBBGGRR as decoded) become transparent
    int reduction = 0;          // mipmap levels dropped from the top
    float animationSpeed = 25.0f;  // animation frames per second; an animated texture's frame rate is divided by it
    float mipmapBias = -0.8f;   // level-of-detail bias of the texture's placement

    bool operator==(const TextureOptions&) const = default;
};

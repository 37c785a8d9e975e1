// SceneOptions: the engine settings a SceneObject reads, handed in by the
// layer that owns the settings (the World fills it from the settings block,
// tools and tests fill it themselves). Copied into the object at construction.
#pragma once

struct SceneOptions {
    bool triangleStrips = false;  // draw lists become strips (else vertex-cache order)
    float lodFactor = 1.0f;       // scales every level-of-detail switch distance
    float animSpeed = 25.0f;      // animation frames per second
    bool loadTextures = true;     // false: texture records get empty textures (no file is read)
};

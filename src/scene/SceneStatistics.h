// SceneStatistics: the counters one frame of the scene fills, shown by the
// World as its statistics lines. Zeroed by the World before each frame;
// every pass adds to them, so a geometry drawn in several passes counts in
// each.
#pragma once

#include <cstdint>

struct SceneStatistics {  // zeroed by the World before each frame
    int32_t lights = 0, nodesDrawn = 0, nodesTotal = 0, objectsDrawn = 0, objectsConsidered = 0,
            polysDrawn = 0, polysConsidered = 0, materialSwitches = 0, materials = 0,
            textureSwitches = 0, textures = 0, shadowsDrawn = 0, shadowsConsidered = 0;
};

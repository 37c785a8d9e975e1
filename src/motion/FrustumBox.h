// FrustumBox: the view frustum of the current camera as culling and flares
// see it, in view space (x right, y down, z forwards). The render context
// derives it from its camera and viewport each time the projection changes.
#pragma once

struct FrustumBox {
    float xMin = 0.0f;  // left and right bounds of x/z
    float xMax = 0.0f;
    float yMin = 0.0f;  // lower and upper bounds of y/z
    float yMax = 0.0f;
    float zMin = 0.0f;  // near distance
    float zMax = 0.0f;  // far distance
};

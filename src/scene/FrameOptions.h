// FrameOptions: the engine settings the frame's passes read, filled by the
// World from its settings block (tests and benchmarks fill their own).
#pragma once

struct FrameOptions {
    bool fog = false;
    float fogColour[4] = {0, 0, 0, 1};
    bool clearColour = true;
    float clearColourValue[4] = {0, 0, 0, 1};
    bool shadows = true;
    float animSpeed = 25.0f;
    bool wireframe = false;
    int pnTesselation = 0;
};

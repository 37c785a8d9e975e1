// FrameOptions: the engine settings the frame's passes read, filled by the
// World from its settings block (tests and benchmarks fill their own).
// Wireframe drawing is the render context's: it sets the polygon mode when
// the frame loads the camera and holds the state the passes ask for.
#pragma once

struct FrameOptions {            // filled by the World from the settings block
    bool fog = false; float fogColour[4] = {0,0,0,1};
    bool clearColour = true; float clearColourValue[4] = {0,0,0,1};
    bool shadows = true; float animSpeed = 25.0f; int pnTesselation = 0;

    bool closeVolume = true;     // shadow volumes get their end caps
    bool displayLists = false;   // static meshes draw through display lists
    bool boundaryBoxes = false;  // debug: draw the culling boxes
    bool debugNodes = false;     // debug: circles at every node
    float jointSize = 0.1f;      // radius of those circles
    float gravity = 9.81f;       // pulls sparks (times their gravity factor)
    // The opaque parts' depth is drawn before the first pass, so hidden
    // surfaces cost no lighting or texturing; the picture is the same either way.
    bool depthPass = true;
    bool sampleSparks = false;   // the warm-up: every emitter also draws one spark, alive or not
    bool everyOccluder = false;  // the warm-up: every mesh the depth pass may take joins it, in view or not, whatever its size
    // The screen rectangle (x0, y0, x1, y1 fractions, (0, 0) top left) set
    // before the camera; null leaves the render context's viewport alone.
    const float* viewport = nullptr;
};

// WalkerScene: scene 1 of the sample show. A figure walks on the spot on a
// tiled floor under a spot light: one skinned mesh over a skeleton of
// joints (hips, chest, head, arms, legs) whose keyframe curves make the
// walk; the mesh follows two joints where limbs meet. Nodes at the feet
// carry the spark marker, so sparks fly where the feet scrape the floor.
// Writes objects/walker.fob, the floor picture and the spark picture.
#pragma once

#include <string>

#include "tools/FobWriter.h"

class WalkerScene {
public:
    // The floor lies at y = -0.8, so the feet scrape it at the world height
    // sparks are thrown at (0.7 below the origin in file coordinates).
    static constexpr float kFloor = -0.8f;
    static FobFile object();
    static bool write(const std::string& dir);
};

// ShowOutline: what a render needs to know of a show before any engine runs:
// the animation speed of engine.ini, the show's length (its last scene
// switch, where the sample show turns back to its first scene) and the
// music the scene script plays (its last AddMusic, as the World keeps only
// one). Read from the install directory that is the working directory,
// through the archive when there is one, as the engine reads it.
#pragma once

#include <string>

struct ShowOutline {
    float animSpeed = 25.0f;
    float lengthMs = 0.0f;  // timeline milliseconds of the last switch, 0 when there is none
    bool hasMusic = false;
    std::string music;
    float musicStartMs = 0.0f;
    bool musicLoop = false;

    // False, with the reason in error, when the scene script cannot be read.
    static bool read(ShowOutline* outline, std::string* error);
};

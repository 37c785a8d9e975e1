// DuskScene: scene 0 of the sample show. A stone circle with trees on a
// terrain of rolling hills at dusk, lit by a low sun (a directional light
// that casts shadows and carries the lens flares and glare of the effects
// script) under a dim violet ambient light, seen from a camera that flies in
// towards the circle and turns to the sun. Writes objects/dusk.fob, the
// terrain's height, base and detail pictures and the flare pictures.
#pragma once

#include <string>

#include "tools/FobWriter.h"

class DuskScene {
public:
    static FobFile object();
    static bool write(const std::string& dir);
};
